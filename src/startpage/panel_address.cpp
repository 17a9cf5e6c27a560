#include "startpage/panel_address.hpp"

namespace pirsel::startpage {

std::string panel_address(std::string_view host) {
  std::string address = "https://";
  address += host;
  address += '/';
  return address;
}

}  // namespace pirsel::startpage
