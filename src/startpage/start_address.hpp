#pragma once

#include <string>
#include <string_view>

// The start page's address with a return address: "index.html" with one
// query pair, `devam`, whose value the page decodes with the standard form
// decoding and opens when it reaches the panel.
namespace pirsel::startpage {

// application/x-www-form-urlencoded serialisation of UTF-8 text: ASCII
// letters, digits and `* - . _` stay, a space becomes `+`, every other byte
// becomes `%` and two upper-case hexadecimal digits.
std::string encode_form_component(std::string_view text);

// The start page address that returns to `return_address` once the panel
// can be reached.
std::string start_page_address_with_return(std::string_view return_address);

}  // namespace pirsel::startpage
