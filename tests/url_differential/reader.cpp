// Reads URLs the way the main window's policy does and prints what it made of
// each, so that another URL parser's reading of the same text can be set
// beside it.
//
// Standard input: one URL a line, as the hexadecimal digits of its bytes (a
// URL may hold tabs, newlines or any other byte). Standard output: first one
// line naming what the policy keeps, then one JSON object a line, in order:
//   {"scheme":"https","host":"h","port":null,"stays":true}
//   {"refused":true,"stays":false}
// The port is null when the URL gives none or gives the scheme's default.

#include "build_settings.hpp"
#include "panel/policy.hpp"
#include "panel/url.hpp"
#include "platform/origins.hpp"

#include <nlohmann/json.hpp>

#include <iostream>
#include <optional>
#include <string>

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> from_hex(const std::string& line) {
  if (line.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(line.size() / 2);
  for (std::size_t i = 0; i < line.size(); i += 2) {
    const int high = hex_digit(line[i]);
    const int low = hex_digit(line[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

nlohmann::json reading(const std::string& url) {
  const auto parsed = pirsel::panel::parse_url(url);
  if (!parsed) return {{"refused", true}, {"stays", false}};
  nlohmann::json out{{"scheme", parsed->scheme},
                     {"host", nullptr},
                     {"port", nullptr},
                     {"stays", pirsel::panel::stays_in_window(url)}};
  if (parsed->host) out["host"] = *parsed->host;
  if (parsed->port) out["port"] = *parsed->port;
  return out;
}

// What the policy keeps, so the other side of the comparison is built from
// this build's settings and never from a name written into it.
nlohmann::json kept() {
  return {{"panel_host", pirsel::build::panel_host},
          {"asset_windows_host", pirsel::platform::asset_origin_windows_host},
          {"asset_http_host", pirsel::platform::asset_http_host},
          {"schemes_kept_whatever_the_host", pirsel::panel::schemes_kept_whatever_the_host}};
}

std::string dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

int main() {
  std::cout << dump(kept()) << '\n';
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto url = from_hex(line);
    if (!url) {
      std::cerr << "url_reader: not a hexadecimal line: " << line << '\n';
      return 2;
    }
    std::cout << dump(reading(*url)) << '\n';
  }
  return std::cout.good() ? 0 : 1;
}
