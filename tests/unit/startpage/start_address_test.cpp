/*
 * Pins the exact text of start page addresses: first the form encoding of single values, then the
 * addresses that carry an encoded page in devam and, after a failure, a reason in neden.
 */
#include "startpage/start_address.hpp"

#include <gtest/gtest.h>

namespace pirsel::startpage {
namespace {

TEST(StartAddress, FormEncodingKeepsOnlyLettersDigitsAndFourMarks) {
  struct Case {
    std::string text;
    std::string encoded;
  };
  // Encoding works byte by byte, so Ç, two bytes in UTF-8, becomes %C3%87, and bytes that are not
  // valid UTF-8 pass through the same way. A space becomes +, hence a real + must become %2B.
  const Case cases[] = {
      {"", ""},
      {"AZaz09", "AZaz09"},
      {"* - . _", "*+-+.+_"},
      {"https://panel.pirsel.test/a/b", "https%3A%2F%2Fpanel.pirsel.test%2Fa%2Fb"},
      {"?x=1&y=2#son", "%3Fx%3D1%26y%3D2%23son"},
      {"~!'()+%", "%7E%21%27%28%29%2B%25"},
      {"Çağrı ödü", "%C3%87a%C4%9Fr%C4%B1+%C3%B6d%C3%BC"},
      {std::string("a\0b\n", 4), "a%00b%0A"},
      {"\xFF\x80", "%FF%80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_form_component(c.text), c.encoded) << c.text;
  }
}

TEST(StartAddress, ReturnAddressIsTheOnlyQueryPairOfTheStartPage) {
  EXPECT_EQ(start_page_address_with_return("https://panel.example/rapor?ay=3&yil=2026#tablo"),
            "pirsel://localhost/index.html?devam="
            "https%3A%2F%2Fpanel.example%2Frapor%3Fay%3D3%26yil%3D2026%23tablo");
}

TEST(StartAddress, AFailedPanelPageComesBackWithItsReason) {
  // The page has its own neden, which stays encoded inside devam and cannot be mistaken for the
  // one appended.
  const std::string page = "https://panel.example/rapor?ay=3&neden=x#tablo";
  const std::string start = "pirsel://localhost/index.html?devam="
                            "https%3A%2F%2Fpanel.example%2Frapor%3Fay%3D3%26neden%3Dx%23tablo";
  EXPECT_EQ(start_page_address_after_failure(page, FailureReason::network), start + "&neden=ag");
  EXPECT_EQ(start_page_address_after_failure(page, FailureReason::certificate),
            start + "&neden=tls");
}

}  // namespace
}  // namespace pirsel::startpage
