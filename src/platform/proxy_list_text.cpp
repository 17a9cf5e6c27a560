#include "platform/proxy_list_text.hpp"

#include <cctype>
#include <string>
#include <vector>

namespace pirsel::platform {
namespace {

std::vector<std::string_view> entries(std::string_view list) {
  std::vector<std::string_view> found;
  std::size_t start = 0;
  while (start < list.size()) {
    const auto end = list.find_first_of("; \t\r\n", start);
    const auto entry = list.substr(start, end == std::string_view::npos ? end : end - start);
    if (!entry.empty()) found.push_back(entry);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return found;
}

bool same_letters(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_letters(a[i], b[i])) return false;
  }
  return true;
}

// "*" matches any run of characters, everything else itself in any case.
bool matches_pattern(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && same_letters(pattern[p], text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string as_proxy_url(std::string_view entry, std::string_view scheme) {
  if (entry.find("://") != std::string_view::npos) return std::string(entry);
  return std::string(scheme) + "://" + std::string(entry);
}

}  // namespace

ProxyRoutes routes_from_proxy_list(std::string_view list, std::string_view scheme) {
  ProxyRoutes routes;
  ProxyRoutes socks;
  for (const auto entry : entries(list)) {
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos) {
      routes.push_back(as_proxy_url(entry, "http"));
      continue;
    }
    const auto key = entry.substr(0, equals);
    const auto value = entry.substr(equals + 1);
    if (value.empty()) continue;
    if (equal_ignoring_case(key, scheme)) {
      routes.push_back(as_proxy_url(value, "http"));
    } else if (equal_ignoring_case(key, "socks")) {
      socks.push_back(as_proxy_url(value, "socks4"));
    }
  }
  if (routes.empty()) routes = std::move(socks);
  if (routes.empty()) routes.emplace_back(direct_route);
  return routes;
}

bool on_bypass_list(std::string_view list, std::string_view host) {
  for (const auto entry : entries(list)) {
    if (equal_ignoring_case(entry, "<local>")) {
      if (host.find('.') == std::string_view::npos) return true;
    } else if (matches_pattern(entry, host)) {
      return true;
    }
  }
  return false;
}

}  // namespace pirsel::platform
