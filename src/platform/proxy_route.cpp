#include "platform/proxy.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace pirsel::platform {
namespace {

std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

// The scheme of a route in lower case, and what follows "://"; an empty
// scheme when the route has none.
std::pair<std::string, std::string_view> split_scheme(std::string_view route) {
  const auto end = route.find("://");
  if (end == std::string_view::npos || end == 0) return {{}, route};
  return {lower(route.substr(0, end)), route.substr(end + 3)};
}

}  // namespace

bool is_direct(std::string_view route) { return split_scheme(route).first == "direct"; }

std::optional<std::string> curl_proxy_option(std::string_view route) {
  auto [scheme, rest] = split_scheme(route);
  if (scheme == "direct") return std::string();
  if (rest.empty()) return std::nullopt;
  // GIO's SOCKS client sends the host name for versions 5 and 4a, so the
  // proxy resolves it; "socks5h" is libcurl's name for the same.
  if (scheme == "socks" || scheme == "socks5") scheme = "socks5h";
  static constexpr std::array<std::string_view, 5> known = {"http", "https", "socks4", "socks4a",
                                                           "socks5h"};
  if (std::find(known.begin(), known.end(), scheme) == known.end()) return std::nullopt;
  return scheme + "://" + std::string(rest);
}

std::string redact_route(std::string_view route) {
  const auto [scheme, rest] = split_scheme(route);
  const auto authority_end = rest.find_first_of("/?#");
  const auto authority = rest.substr(0, authority_end);
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(route);
  const std::string_view prefix = route.substr(0, route.size() - rest.size());
  return std::string(prefix) + "***" + std::string(rest.substr(at));
}

}  // namespace pirsel::platform
