#pragma once

// The parts of the connection attempts that read the same over POSIX
// sockets and Windows Sockets: name resolution and the numeric form of an
// address. Only the two tcp_connect sources include this header, each after
// its own socket headers, which declare everything used here.

#include "platform/tcp_connect.hpp"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace pirsel::platform::tcp_shared {

static_assert(sizeof(sockaddr_storage) <= sizeof(SocketAddress{}.storage),
              "SocketAddress must hold any socket address");

// Runs getaddrinfo with the given flags and copies the answers in order.
inline std::vector<SocketAddress> lookup(const std::string& host, const std::string& service,
                                         int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = flags | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::vector<SocketAddress> addresses;
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_addr == nullptr || entry->ai_addrlen == 0 ||
        static_cast<std::size_t>(entry->ai_addrlen) > SocketAddress{}.storage.size()) {
      continue;
    }
    SocketAddress address;
    std::memcpy(address.storage.data(), entry->ai_addr, entry->ai_addrlen);
    address.length = static_cast<std::size_t>(entry->ai_addrlen);
    address.family = entry->ai_family;
    addresses.push_back(address);
  }
  freeaddrinfo(found);
  return addresses;
}

// A literal address is taken as it is; only a name goes to the resolver.
inline std::vector<SocketAddress> resolve(std::string_view host, std::uint16_t port) {
  // getaddrinfo reads a C string; a name with an embedded NUL is no name.
  if (host.empty() || host.find('\0') != std::string_view::npos) return {};
  const std::string name(host);
  const std::string service = std::to_string(port);
  auto literal = lookup(name, service, AI_NUMERICHOST);
  if (!literal.empty()) return literal;
  return lookup(name, service, 0);
}

inline std::string text(const SocketAddress& address) {
  char buffer[INET6_ADDRSTRLEN] = {};
  const auto* base = address.storage.data();
  const void* raw = nullptr;
  if (address.family == AF_INET) {
    raw = &reinterpret_cast<const sockaddr_in*>(base)->sin_addr;
  } else if (address.family == AF_INET6) {
    raw = &reinterpret_cast<const sockaddr_in6*>(base)->sin6_addr;
  }
  if (raw == nullptr || inet_ntop(address.family, raw, buffer, sizeof buffer) == nullptr) return {};
  return buffer;
}

}  // namespace pirsel::platform::tcp_shared
