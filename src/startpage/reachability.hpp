#pragma once

#include "platform/tcp_connect.hpp"

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

// Whether a TCP port of a host accepts connections. The check resolves the
// host with the system resolver and then tries the addresses one by one, in
// the resolver's order, each with its own time limit. It keeps no state, so
// any number of checks may run at the same time on different threads.
namespace pirsel::startpage {

// Tries each address in order, each with at most `timeout`. The first socket
// that connects is closed at once, before a byte is sent, and the answer is
// true; when every address is refused, unreachable or silent the answer is
// false.
bool try_connect(std::span<const platform::SocketAddress> addresses,
                 std::chrono::milliseconds timeout);

// The host resolved, then try_connect() on its addresses.
bool reachable(std::string_view host, std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace pirsel::startpage
