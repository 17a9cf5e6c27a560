#pragma once

#include "platform/proxy.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The reachability check where the system's proxy settings decide the way:
// the panel host is asked for directly when they say so, and otherwise
// through the proxies they name, as the web view will load the panel.
namespace pirsel::startpage {

// The URL whose proxy settings decide how host:port is tried.
std::string proxy_lookup_url(std::string_view host, std::uint16_t port);

// The attempts one walk over the routes may make.
struct RouteAttempts {
  using Clock = std::chrono::steady_clock;
  // The host tried without a proxy, with its own per-address limits.
  std::function<bool()> direct;
  // A tunnel through one proxy (libcurl's form), within the given time.
  std::function<bool(const std::string& proxy, std::chrono::milliseconds limit)> tunnel;
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
};

// Tries the routes in order and answers true on the first that reaches the
// host. The proxies share one time limit between them, each attempt getting
// what is left of it; a route libcurl cannot take is passed over.
bool reachable_by_routes(const platform::ProxyRoutes& routes, std::chrono::milliseconds limit,
                         const RouteAttempts& attempts);

// The routes for host:port from the resolver, then reachable_by_routes():
// a direct route is the bare connection check, a proxy a tunnel. A failed
// lookup gives false, because the web view could not load the panel either.
bool reachable_as_configured(platform::ProxyResolver& proxies, std::string_view host,
                             std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace pirsel::startpage
