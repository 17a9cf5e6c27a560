#pragma once

#include <string>
#include <string_view>

// The start page's address with a return address: "index.html" with the
// query pair `devam`, whose value the page decodes with the standard form
// decoding and opens when it reaches the panel, and, when the window comes
// back because a panel page failed to load, the pair `neden` saying why.
namespace pirsel::startpage {

// application/x-www-form-urlencoded serialisation of UTF-8 text: ASCII
// letters, digits and `* - . _` stay, a space becomes `+`, every other byte
// becomes `%` and two upper-case hexadecimal digits.
std::string encode_form_component(std::string_view text);

// The start page address that returns to `return_address` once the panel
// can be reached.
std::string start_page_address_with_return(std::string_view return_address);

// Why a panel page could not be loaded, in the words the start page knows.
enum class FailureReason {
  network,      // "ag": refused, reset, not resolved, timed out, offline
  certificate,  // "tls": the panel's certificate could not be verified
};

// The start page address after a failed panel page: it shows its failure
// state for that reason at once and returns to `return_address` once the
// panel can be reached.
std::string start_page_address_after_failure(std::string_view return_address,
                                             FailureReason reason);

}  // namespace pirsel::startpage
