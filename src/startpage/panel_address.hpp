#pragma once

#include <string>
#include <string_view>

namespace pirsel::startpage {

// "https://" + host + "/": no port, no further path. Pages use it as the
// prefix that every accepted return address must start with.
std::string panel_address(std::string_view host);

}  // namespace pirsel::startpage
