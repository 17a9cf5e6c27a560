#include "panel/script_literal.hpp"

namespace pirsel::panel {

std::string script_literal(std::string_view text) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  std::string literal;
  literal.reserve(text.size() + 2);
  literal += '"';
  for (const char c : text) {
    switch (c) {
      case '"': literal += "\\\""; break;
      case '\\': literal += "\\\\"; break;
      case '\b': literal += "\\b"; break;
      case '\t': literal += "\\t"; break;
      case '\n': literal += "\\n"; break;
      case '\f': literal += "\\f"; break;
      case '\r': literal += "\\r"; break;
      default: {
        // Where char is signed, bytes of non-ASCII text are negative and would pass the test below
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
          literal += "\\u00";
          literal += hex_digits[byte >> 4];
          literal += hex_digits[byte & 0x0f];
        } else {
          literal += c;
        }
      }
    }
  }
  literal += '"';
  return literal;
}

}  // namespace pirsel::panel
