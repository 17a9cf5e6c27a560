#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pirsel::panel {

// The parts of a URL that the window's policies look at.
struct ParsedUrl {
  // Lower case.
  std::string scheme;
  // Lower case, without user information or port; none for URLs without an
  // authority (mailto:, data:, about:blank...).
  std::optional<std::string> host;
  // The port the URL names, none when it names none or its scheme's default.
  // The policies do not look at it; it completes the reading that the
  // differential check compares with the URL Standard's.
  std::optional<std::uint16_t> port;
};

// Parses a URL with libcurl's URL parser. The web engine hands over URLs that
// its own WHATWG parser has already normalised (lower-case scheme and host,
// international hosts in their ASCII form); this parse only has to take them
// apart, and it refuses (answers none) whatever it cannot read the same way a
// browser would:
//  - a NUL byte anywhere, where libcurl would stop reading;
//  - an authority holding a backslash, which browsers read as the start of
//    the path but libcurl reads as part of the user information;
//  - a host with bytes outside ASCII, which a normalised URL never has (the
//    installed libcurl cannot convert them reliably, and no host we compare
//    against is written that way);
//  - a host holding a vertical line or, once libcurl has decoded its
//    escapes, a percent sign: browsers refuse such a URL, libcurl reads it;
//  - a scheme that always has an authority (http, https, ftp, ws, wss, file)
//    written without one;
//  - a NUL byte anywhere, which would end the text libcurl reads early.
// URLs without an authority are read for their scheme alone.
std::optional<ParsedUrl> parse_url(std::string_view url);

}  // namespace pirsel::panel
