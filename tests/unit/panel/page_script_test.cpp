#include "panel/page_script.hpp"

#include <gtest/gtest.h>

namespace pirsel::panel {
namespace {

TEST(PageScript, FillsEveryPlaceholderInItsOrder) {
  EXPECT_EQ(fill_placeholders("__HOST__/__SURUM__/__YENILE_TUSU__/__HOST__", "h.test", "1.2.3",
                              "true"),
            "h.test/1.2.3/true/h.test");
  // Substitution runs placeholder by placeholder: a value that holds a later
  // placeholder is filled too, one that holds an earlier one is not.
  EXPECT_EQ(fill_placeholders("__HOST__|__SURUM__", "__SURUM__", "__HOST__", "false"),
            "__HOST__|__HOST__");
  // A value that holds its own placeholder is not searched again.
  EXPECT_EQ(fill_placeholders("__HOST__|__HOST__", "a__HOST__b", "1", "true"),
            "a__HOST__b|a__HOST__b");
}

TEST(PageScript, TheShippedScriptCarriesTheSettingsAndNoPlaceholderIsLeft) {
  const std::string_view shipped = page_script_template();
  for (const auto* placeholder : {"__HOST__", "__SURUM__", "__YENILE_TUSU__"}) {
    EXPECT_NE(shipped.find(placeholder), std::string_view::npos) << placeholder;
  }
  const std::string filled = fill_page_script("panel.ornek.test", "9.8.7", "true");
  for (const auto* placeholder : {"__HOST__", "__SURUM__", "__YENILE_TUSU__"}) {
    EXPECT_EQ(filled.find(placeholder), std::string::npos) << placeholder;
  }
  EXPECT_NE(filled.find("location.hostname !== \"panel.ornek.test\""), std::string::npos);
  EXPECT_NE(filled.find("surum: \"9.8.7\""), std::string::npos);
  EXPECT_NE(filled.find("= true;"), std::string::npos);
}

// The shell announces the banner in its own copy of the words; the two
// copies must not drift apart.
TEST(PageScript, TheOfflineBannerSaysWhatTheShellAnnounces) {
  const std::string banner = "el.textContent = \"" + std::string(offline_banner_text) + "\";";
  EXPECT_NE(page_script_template().find(banner), std::string_view::npos);
  EXPECT_NE(page_script_template().find("gonder(\"baglanti-koptu\")"), std::string_view::npos);
}

}  // namespace
}  // namespace pirsel::panel
