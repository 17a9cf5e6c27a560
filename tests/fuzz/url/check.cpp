#include "checks.hpp"

#include "build_settings.hpp"
#include "panel/policy.hpp"
#include "platform/origins.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace pirsel::fuzz {
namespace {

// The scheme and host of a URL as a browser reads them by the URL Standard,
// written here apart from the product's own reading so that the two can
// disagree: tabs and line breaks dropped, leading and trailing controls and
// spaces trimmed; for http and https any run of slashes and backslashes
// before the authority, the authority ending at a slash, backslash, "?" or
// "#", the user information ending at the last "@", the port after the last
// colon, and the host percent-decoded and in lower case.
struct BrowserReading {
  std::string scheme;
  std::string host;
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string cleaned(std::string_view url) {
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!url.empty() && is_c0_or_space(url.front())) url.remove_prefix(1);
  while (!url.empty() && is_c0_or_space(url.back())) url.remove_suffix(1);
  std::string text;
  for (const char c : url) {
    if (c != '\t' && c != '\n' && c != '\r') text += c;
  }
  return text;
}

std::string percent_decoded_lower(std::string_view text) {
  static constexpr std::string_view hex = "0123456789abcdef";
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const auto high = hex.find(lower(text[i + 1]));
      const auto low = hex.find(lower(text[i + 2]));
      if (high != std::string_view::npos && low != std::string_view::npos) {
        decoded += lower(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    decoded += lower(text[i]);
  }
  return decoded;
}

std::optional<BrowserReading> browser_reading(std::string_view url) {
  const std::string text = cleaned(url);
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  BrowserReading reading;
  for (const char c : std::string_view(text).substr(0, colon)) reading.scheme += lower(c);
  if (reading.scheme != "http" && reading.scheme != "https") return reading;
  std::string_view rest = std::string_view(text).substr(colon + 1);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (!authority.starts_with('[')) {
    if (const auto port = authority.rfind(':'); port != std::string_view::npos) {
      authority = authority.substr(0, port);
    }
  }
  reading.host = percent_decoded_lower(authority);
  return reading;
}

bool kept_scheme(std::string_view scheme) {
  static constexpr std::array<std::string_view, 4> kept = {"blob", "data", "about",
                                                           platform::asset_scheme};
  return std::find(kept.begin(), kept.end(), scheme) != kept.end();
}

}  // namespace

std::string check_url(std::string_view input) {
  if (!panel::stays_in_window(input)) return {};
  const auto reading = browser_reading(input);
  if (!reading) return "a URL without a scheme stays in the window";
  if (kept_scheme(reading->scheme)) return {};
  if (reading->scheme == "https" && reading->host == build::panel_host) return {};
  if (reading->scheme == "http" && reading->host == platform::asset_origin_windows_host) return {};
  return "a URL that a browser reads as scheme \"" + reading->scheme + "\" and host \"" +
         reading->host + "\" stays in the window";
}

}  // namespace pirsel::fuzz
