/*
 * Builds the start page's address by adding query pairs to its fixed URL. The return address is
 * encoded first, so that an `&`, `=` or `#` of its own cannot end the value early.
 */
#include "startpage/start_address.hpp"

#include "platform/origins.hpp"

namespace pirsel::startpage {
namespace {

bool kept_as_is(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
         byte == '*' || byte == '-' || byte == '.' || byte == '_';
}

}  // namespace

std::string encode_form_component(std::string_view text) {
  static constexpr char hex_digits[] = "0123456789ABCDEF";
  std::string encoded;
  // The longest case: every byte becomes three characters.
  encoded.reserve(text.size() * 3);
  for (const char character : text) {
    // A UTF-8 byte above 0x7F may be a negative char, and shifting that would index outside the
    // digit table.
    const auto byte = static_cast<unsigned char>(character);
    if (kept_as_is(byte)) {
      encoded += character;
    } else if (byte == ' ') {
      encoded += '+';
    } else {
      encoded += '%';
      // High half first: 0xC3 becomes "%C3".
      encoded += hex_digits[byte >> 4];
      encoded += hex_digits[byte & 0x0F];
    }
  }
  return encoded;
}

std::string start_page_address_with_return(std::string_view return_address) {
  std::string address(platform::start_page_url);
  address += "?devam=";
  address += encode_form_component(return_address);
  return address;
}

std::string start_page_address_after_failure(std::string_view return_address,
                                             FailureReason reason) {
  return start_page_address_with_return(return_address) +
         (reason == FailureReason::certificate ? "&neden=tls" : "&neden=ag");
}

}  // namespace pirsel::startpage
