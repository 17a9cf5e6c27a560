/*
 * Compares script_literal's output with exact quoted script strings, which escape the quotes,
 * backslashes and control characters and pass the rest through.
 */
#include "panel/script_literal.hpp"

#include <gtest/gtest.h>

namespace pirsel::panel {
namespace {

TEST(ScriptLiteral, EscapesQuotesBackslashesAndControlsOnly) {
  struct Case {
    // A std::string and not a char pointer, because the row of raw control characters starts with
    // a zero byte and would otherwise read as empty.
    std::string text;
    std::string literal;
  };
  const Case cases[] = {
      {"", R"("")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\Rapor\a.xlsx)", R"("C:\\Rapor\\a.xlsx")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f\x0b\x1b", 5), R"("\u0000\u0001\u001f\u000b\u001b")"},
      // The solidus, DEL and everything above stay as they are.
      {"a/b</script>\x7f", "\"a/b</script>\x7f\""},
      {"Satış Raporu · İndirildi…", "\"Satış Raporu · İndirildi…\""},
      {"\u2028\u2029", "\"\u2028\u2029\""},
      {"A | B", R"("A | B")"},
  };
  for (const auto& c : cases) EXPECT_EQ(script_literal(c.text), c.literal) << c.text;
}

}  // namespace
}  // namespace pirsel::panel
