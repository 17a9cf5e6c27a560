#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pirsel::startpage {

// "https://" + host + "/": no port, no further path. Pages use it as the
// prefix that every accepted return address must start with.
std::string panel_address(std::string_view host);

// host:port as a URL's authority, an IPv6 literal in brackets.
std::string url_authority(std::string_view host, std::uint16_t port);

}  // namespace pirsel::startpage
