#pragma once

#include "platform/proxy.hpp"

#include <string_view>

// The proxy lists of the Windows Internet settings, read into routes. The
// WinHTTP backend takes its texts from the system; the reading itself is
// plain text work, kept apart so that it is tested on every platform.
namespace pirsel::platform {

// A proxy list such as "proxy:3128", "http=a:80;https=b:443;socks=c:1080"
// or "a:3128 b:3128" (entries between semicolons or white space), read for
// a URL of `scheme`: the entries for that scheme and those without one,
// in order, as proxy URLs; a "socks=" entry (SOCKS version 4, as Windows
// speaks it) only when there is no other. Direct when nothing is left.
ProxyRoutes routes_from_proxy_list(std::string_view list, std::string_view scheme);

// Whether `host` is on a bypass list such as "*.inside.example;<local>":
// entries between semicolons or white space, "*" standing for any run of
// characters, "<local>" for any name without a dot. Letters match in any
// case.
bool on_bypass_list(std::string_view list, std::string_view host);

}  // namespace pirsel::platform
