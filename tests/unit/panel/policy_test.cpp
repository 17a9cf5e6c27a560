#include "panel/policy.hpp"

#include "build_settings.hpp"
#include "fakes.hpp"
#include "platform/origins.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <utility>

namespace pirsel::panel {
namespace {

using testing::CapturedLog;
using testing::FakeOpener;
using platform::NavigationAnswer;
using platform::NavigationStage;

std::string host() { return std::string(build::panel_host); }

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The part of the live host after its first label ("pirsel.test" for
// "panel.pirsel.test"), or the host itself when it has one label.
std::string parent_domain() {
  const auto dot = host().find('.');
  return dot == std::string::npos ? host() + ".parent" : host().substr(dot + 1);
}

// The table lives in a file of its own because the differential check of
// the URL reading feeds the same hostile URLs to the URL Standard's parser.
// Its URLs name the live host through placeholders: {host}, {HOST} (upper
// case), {parent} and {asset_windows_host}. A row may say how the Windows
// build answers when it differs ("stays_on_windows").
std::string with_settings(std::string url) {
  const std::pair<std::string, std::string> placeholders[] = {
      {"{host}", host()},
      {"{HOST}", upper(host())},
      {"{parent}", parent_domain()},
      {"{asset_windows_host}", std::string(platform::asset_origin_windows_host)},
  };
  for (const auto& [name, value] : placeholders) {
    for (auto at = url.find(name); at != std::string::npos; at = url.find(name, at + value.size())) {
      url.replace(at, name.size(), value);
    }
  }
  return url;
}

#ifdef _WIN32
constexpr bool on_windows = true;
#else
constexpr bool on_windows = false;
#endif

TEST(InWindowTest, KeepsOnlyOwnPagesAndThePanelOverHttps) {
  std::ifstream file(PANEL_IN_WINDOW_URLS);
  ASSERT_TRUE(file) << PANEL_IN_WINDOW_URLS;
  const auto cases = nlohmann::json::parse(file);
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const auto url = with_settings(c.at("url").get<std::string>());
    const bool stays = c.at("stays").get<bool>();
    EXPECT_EQ(stays_in_window(url), on_windows ? c.value("stays_on_windows", stays) : stays) << url;
  }
}

TEST(OutsideOpening, HandsWebMailAndPhoneUrlsToTheDesktopAndDropsTheRest) {
  struct Case {
    std::string url;
    bool opened;
  };
  const Case cases[] = {
      {"https://other.test/a?b=1#c", true},
      {"http://" + host() + "/", true},
      {"mailto:destek@example.test?subject=Fatura", true},
      {"tel:+902120000000", true},
      {"MAILTO:destek@example.test", true},
      {"file:///etc/passwd", false},
      {"ftp://files.example.test/", false},
      {"sms:+902120000000", false},
      {"javascript:alert(1)", false},
      {"ms-excel:ofe|u|https://x.test/a.xlsx", false},
      {"about:blank", false},
      {"data:text/plain,x", false},
      {"", false},
  };
  for (const auto& c : cases) {
    FakeOpener opener;
    CapturedLog log;
    open_outside(opener, c.url);
    const auto lines = log.lines();
    if (c.opened) {
      EXPECT_EQ(opener.opened, std::vector<std::string>{c.url});
      EXPECT_EQ(lines, std::vector<std::string>{testing::info_record(
                           "sistem tarayıcısında açıldı: " + c.url)});
    } else {
      EXPECT_TRUE(opener.opened.empty()) << c.url;
      EXPECT_TRUE(lines.empty()) << c.url;
    }
  }
}

TEST(OutsideOpening, RecordsTheOpenersError) {
  FakeOpener opener;
  opener.error = "varsayılan uygulama yok";
  CapturedLog log;
  open_outside(opener, "https://other.test/");
  EXPECT_EQ(log.lines(), std::vector<std::string>{testing::warn_record(
                             "bağlantı açılamadı https://other.test/: varsayılan uygulama yok")});
}

TEST(NavigationHandler, LetsFramesReachOtherHostsButRefusesTheirMainFrameDocuments) {
  struct Case {
    std::string url;
    NavigationStage stage;
    NavigationAnswer answer;
    bool opened;
  };
  const std::string panel_page = "https://" + host() + "/siparis";
  const Case cases[] = {
      {panel_page, NavigationStage::request, NavigationAnswer::allow, false},
      {panel_page, NavigationStage::main_frame_document, NavigationAnswer::allow, false},
      {"pirsel://localhost/index.html", NavigationStage::main_frame_document,
       NavigationAnswer::allow, false},
      {"data:text/html,x", NavigationStage::main_frame_document, NavigationAnswer::allow, false},
      // A frame of a map or a payment page goes on; as a main-frame
      // document it is refused and opened in the browser.
      {"https://maps.example.test/embed", NavigationStage::request, NavigationAnswer::allow, false},
      {"https://maps.example.test/embed", NavigationStage::main_frame_document,
       NavigationAnswer::refuse, true},
      {"http://" + host() + "/", NavigationStage::request, NavigationAnswer::allow, false},
      {"http://" + host() + "/", NavigationStage::main_frame_document, NavigationAnswer::refuse,
       true},
      // Other schemes never get as far as a document.
      {"mailto:destek@example.test", NavigationStage::request, NavigationAnswer::refuse, true},
      {"tel:+902120000000", NavigationStage::request, NavigationAnswer::refuse, true},
      {"file:///etc/passwd", NavigationStage::request, NavigationAnswer::refuse, false},
      {"ftp://files.example.test/", NavigationStage::request, NavigationAnswer::refuse, false},
      {"uygulama://ac", NavigationStage::request, NavigationAnswer::refuse, false},
      {"https:\\\\evil.test", NavigationStage::request, NavigationAnswer::refuse, false},
  };
  for (const auto& c : cases) {
    FakeOpener opener;
    EXPECT_EQ(decide_navigation(opener, {c.url, c.stage}), c.answer)
        << c.url << " at stage " << static_cast<int>(c.stage);
    EXPECT_EQ(opener.opened.size(), c.opened ? 1u : 0u) << c.url;
  }
}

TEST(NewWindowHandler, SendsEvenPanelPagesOutsideAndBlankWindowsNowhere) {
  FakeOpener opener;
  handle_new_window(opener, "https://" + host() + "/rapor");
  handle_new_window(opener, "about:blank");
  handle_new_window(opener, "");
  handle_new_window(opener, "mailto:destek@example.test");
  EXPECT_EQ(opener.opened,
            (std::vector<std::string>{"https://" + host() + "/rapor", "mailto:destek@example.test"}));
}

}  // namespace
}  // namespace pirsel::panel
