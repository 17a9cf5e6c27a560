#include "startpage/panel_address.hpp"

namespace pirsel::startpage {

std::string panel_address(std::string_view host) {
  std::string address = "https://";
  address += host;
  address += '/';
  return address;
}

std::string url_authority(std::string_view host, std::uint16_t port) {
  const bool ipv6 = host.find(':') != std::string_view::npos;
  return (ipv6 ? "[" + std::string(host) + "]" : std::string(host)) + ":" + std::to_string(port);
}

}  // namespace pirsel::startpage
