#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Bare TCP connection attempts: a host resolved with the system resolver,
// and one connect to one address with a time limit, closed at once without
// a byte sent. Nothing here keeps state, so any number of attempts may run
// at the same time on different threads. Each backend builds its own
// source: POSIX sockets (tcp_connect_posix.cpp), Windows Sockets
// (win/tcp_connect.cpp).
namespace pirsel::platform {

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
std::vector<SocketAddress> resolve_tcp(std::string_view host, std::uint16_t port);

// Opens a stream socket for the address and connects without blocking,
// waiting at most `timeout`. The socket is closed on every path, and nothing
// is ever written to it. Answers whether the connection was made.
bool connect_and_close(const SocketAddress& address, std::chrono::milliseconds timeout);

}  // namespace pirsel::platform
