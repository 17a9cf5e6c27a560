/*
 * Resolves a host and tries its addresses until one accepts; name resolution falls outside the
 * timeout, several silent addresses add up, and an empty list gives false.
 */
#include "startpage/reachability.hpp"

#include <algorithm>

namespace pirsel::startpage {

bool try_connect(std::span<const platform::SocketAddress> addresses,
                 std::chrono::milliseconds timeout) {
  return std::any_of(addresses.begin(), addresses.end(), [timeout](const auto& address) {
    return platform::connect_and_close(address, timeout);
  });
}

bool reachable(std::string_view host, std::uint16_t port, std::chrono::milliseconds timeout) {
  return try_connect(platform::resolve_tcp(host, port), timeout);
}

}  // namespace pirsel::startpage
