#pragma once

#include "platform/result.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which proxies the system would use for a URL. The answer is the one the
// web view itself follows, so every connection the program makes of its own
// goes where the panel's pages go. Each backend builds its own source: GIO's
// default proxy resolver (gtk/proxy_gio.cpp), WinHTTP's per-user settings
// and automatic proxy lookup (win/proxy_winhttp.cpp).
namespace pirsel::platform {

// One way to reach a URL: a proxy URL such as "http://proxy.example:3128"
// or "socks5://127.0.0.1:1080", or `direct_route` for no proxy at all.
inline constexpr std::string_view direct_route = "direct://";

// The routes for one URL, in the order to try them; never empty.
using ProxyRoutes = std::vector<std::string>;

class ProxyResolver {
 public:
  virtual ~ProxyResolver() = default;
  // Blocks while the system decides, which may mean fetching and running a
  // proxy auto-configuration script; call it on a blocking thread. Safe to
  // call from several threads at once. An error means the system could not
  // decide, in which case the web view could not load the URL either.
  virtual Result<ProxyRoutes> routes_for(const std::string& url) = 0;
};

// The system's resolver on this platform.
std::shared_ptr<ProxyResolver> system_proxy_resolver();

// True for the route without a proxy.
bool is_direct(std::string_view route);

// The value of libcurl's proxy option for a route: empty for direct, which
// also stops libcurl from reading the proxy environment variables, and the
// proxy URL in a scheme libcurl knows otherwise. A bare "socks://" is SOCKS
// version 5 with the name left to the proxy, as the web view speaks it. No
// value for a route libcurl cannot take.
std::optional<std::string> curl_proxy_option(std::string_view route);

// The route with any user name and password in it replaced by "***", for
// log records and error texts.
std::string redact_route(std::string_view route);

}  // namespace pirsel::platform
