#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Whether a TCP port of a host accepts connections. The check resolves the
// host with the system resolver and then tries the addresses one by one, in
// the resolver's order, each with its own time limit. It keeps no state, so
// any number of checks may run at the same time on different threads. The
// same source builds for POSIX and for Windows Sockets.
namespace pirsel::startpage {

// One resolved socket address, held as raw bytes so that this header needs
// no socket headers. The storage is as large as the platform's
// sockaddr_storage.
struct SocketAddress {
  std::array<std::byte, 128> storage{};
  std::size_t length = 0;
  int family = 0;

  // The numeric form, such as "127.0.0.1" or "::1", for messages.
  std::string text() const;
};

// Resolves host and port into socket addresses for a TCP connection. A
// literal IPv4 or IPv6 address is used as it is, without a lookup. The list
// keeps the resolver's order; it is empty when the name does not resolve.
std::vector<SocketAddress> resolve(std::string_view host, std::uint16_t port);

// Tries each address in order with a non-blocking connect that waits at most
// `timeout`. The first socket that connects is closed at once, before a byte
// is sent, and the answer is true; when every address is refused,
// unreachable or silent the answer is false.
bool try_connect(std::span<const SocketAddress> addresses, std::chrono::milliseconds timeout);

// resolve() followed by try_connect().
bool reachable(std::string_view host, std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace pirsel::startpage
