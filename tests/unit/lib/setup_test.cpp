#include "lib/setup.hpp"

#include <gtest/gtest.h>

namespace pirsel::app {
namespace {

TEST(PageScript, EveryPlaceholderIsFilledInItsOrder) {
  const std::string filled = fill_page_script(
      "h=__HOST__;v='__SURUM__';k=__YENILE_TUSU__;h2=__HOST__;v2=__SURUM__;__HOST___x",
      "panel.ornek.com", "1.2.3");
  EXPECT_EQ(filled,
            "h=panel.ornek.com;v='1.2.3';k=true;h2=panel.ornek.com;v2=1.2.3;panel.ornek.com_x");
}

TEST(PageScript, FilledTextIsNotSearchedAgainForItsOwnPlaceholder) {
  // A value that contains its own placeholder must not loop or grow.
  EXPECT_EQ(fill_page_script("__HOST__|__HOST__", "a__HOST__b", "1"), "a__HOST__b|a__HOST__b");
}

}  // namespace
}  // namespace pirsel::app
