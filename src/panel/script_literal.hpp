#pragma once

#include <string>
#include <string_view>

namespace pirsel::panel {

// The JSON string literal, quotes included, in which the shell puts text into
// the scripts it evaluates in a page. Only the quotation mark, the reverse
// solidus and the characters below U+0020 are escaped; everything else,
// non-ASCII text and U+2028/U+2029 included, is copied byte for byte, so the
// page receives exactly the text the shell had.
std::string script_literal(std::string_view text);

}  // namespace pirsel::panel
