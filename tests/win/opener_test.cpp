// The opener's failures. A successful open would start a browser or mail
// program on the machine running the tests, so only targets that cannot be
// opened are tried here.
#include "platform/win/opener.hpp"
#include "platform/win/text.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace pirsel::platform::win {
namespace {

TEST(ShellOpener, TargetsThatCannotBeOpenedReturnTheSystemsErrorText) {
  const struct {
    const char* target;
  } cases[] = {
      {"C:\\pirsel-no-such-folder\\belge.pdf"},
      {"pirsel-unknown-scheme-for-test:zz"},
  };
  ShellOpener opener;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const Status opened = opener.open_url(c.target);
    ASSERT_FALSE(opened.ok());
    EXPECT_FALSE(opened.error().text.empty());
    EXPECT_EQ(opened.error().text.find("Windows error"), std::string::npos) << opened.error().text;
  }
}

}  // namespace
}  // namespace pirsel::platform::win
