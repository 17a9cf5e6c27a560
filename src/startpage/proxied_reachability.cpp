#include "startpage/proxied_reachability.hpp"

#include "startpage/panel_address.hpp"
#include "startpage/proxy_tunnel.hpp"
#include "startpage/reachability.hpp"

namespace pirsel::startpage {

std::string proxy_lookup_url(std::string_view host, std::uint16_t port) {
  // The HTTPS port is left out, as in the address the web view loads.
  if (port == 443 && host.find(':') == std::string_view::npos) return panel_address(host);
  return "https://" + url_authority(host, port) + "/";
}

bool reachable_by_routes(const platform::ProxyRoutes& routes, std::chrono::milliseconds limit,
                         const RouteAttempts& attempts) {
  const auto deadline = attempts.now() + limit;
  for (const auto& route : routes) {
    if (platform::is_direct(route)) {
      if (attempts.direct()) return true;
      continue;
    }
    const auto proxy = platform::curl_proxy_option(route);
    if (!proxy) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - attempts.now());
    if (left.count() <= 0) continue;
    if (attempts.tunnel(*proxy, left)) return true;
  }
  return false;
}

bool reachable_as_configured(platform::ProxyResolver& proxies, std::string_view host,
                             std::uint16_t port, std::chrono::milliseconds timeout) {
  const auto routes = proxies.routes_for(proxy_lookup_url(host, port));
  if (!routes) return false;
  const RouteAttempts attempts{
      .direct = [&] { return reachable(host, port, timeout); },
      .tunnel =
          [&](const std::string& proxy, std::chrono::milliseconds limit) {
            return tunnel_opens(proxy, host, port, limit);
          },
  };
  return reachable_by_routes(routes.value(), timeout, attempts);
}

}  // namespace pirsel::startpage
