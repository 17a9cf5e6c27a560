/*
 * Checks the rules for where a URL may go. stays_in_window tells whether the window may show it,
 * open_outside hands it to the desktop or drops it, and decide_navigation applies both according
 * to the stage of the navigation. handle_new_window sends even the panel's own pages outside. The
 * tests read the fake opener's list and, for open_outside, the log lines as well. The panel's host
 * comes from the build settings, so most panel URLs are put together at run time.
 */
#include "panel/policy.hpp"

#include "build_settings.hpp"
#include "fakes.hpp"
#include "platform/origins.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace pirsel::panel {
namespace {

using testing::CapturedLog;
using testing::FakeOpener;
using platform::NavigationAnswer;
using platform::NavigationStage;

std::string host() { return std::string(build::panel_host); }

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char may hold.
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

TEST(InWindowTest, KeepsOnlyOwnPagesAndThePanelOverHttps) {
  struct Case {
    // A std::string because one case contains a NUL byte. Its suffix is given with an explicit
    // length, one NUL and eleven characters making 12, since a plain literal would end at the NUL.
    std::string url;
    bool stays;
  };
  const std::string h = host();
  const Case cases[] = {
      {"pirsel://localhost/index.html", true},
      {"pirsel://localhost/index.html?devam=https%3A%2F%2F" + h + "%2Fa", true},
      {"http://" + std::string(platform::asset_origin_windows_host) + "/index.html", true},
      {"https://" + h + "/", true},
      {"https://" + h + "/rapor?ay=3#ozet", true},
      {"https://" + h + ":8443/deep", true},
      // Characters the URL Standard leaves as they are in paths and queries.
      {"https://" + h + "/a|b^{c}/%20?x=[1]'`&y=%C5%9F#z|^", true},
      {"https://" + upper(h) + "/", true},
      {"HTTPS://" + h + "/", true},
      {"https://kullanici:sifre@" + h + "/", true},
      {"blob:https://" + h + "/0b1c", true},
      {"data:text/html,<p>x</p>", true},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"http://" + h + "/", false},
      {"https://sub." + h + "/", false},
      {"https://" + parent_domain() + "/", false},
      {"https://" + h + "./", false},
      {"https://" + h + ".evil.test/", false},
      {"https://evil" + h + "/", false},
      {"https://" + h + "@evil.test/", false},
      {"https://" + h + ":443@evil.test/", false},
      {"https://evil.test/?" + h, false},
      {"https://evil.test\\@" + h + "/", false},
      {"https:\\\\" + h + "\\", false},
      {"https://" + h + "\\@evil.test/", false},
      {"https://xn--pnel-5qa." + parent_domain() + "/", false},
      {"https://p\xc3\xa4nel." + parent_domain() + "/", false},
      {"https://" + h + "%2eevil.test/", false},
      // libcurl would stop reading at the NUL byte and see only the panel.
      {"https://" + h + std::string("\0@evil.test/", 12), false},
      {"https://" + h, true},
      {"wss://" + h + "/", false},
      {"ftp://" + h + "/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:destek@" + h, false},
      {"tel:+902120000000", false},
      {"http://localhost/", false},
      {"pirsel-ipc://localhost/panel_adresi", false},
      {"", false},
      {"not a url", false},
      {"https://", false},
  };
  for (const auto& c : cases) EXPECT_EQ(stays_in_window(c.url), c.stays) << c.url;
}

TEST(OutsideOpening, HandsWebMailAndPhoneUrlsToTheDesktopAndDropsTheRest) {
  struct Case {
    std::string url;
    bool opened;
  };
  // The scheme alone separates these cases: http, https, mailto and tel are opened, in upper case
  // too, and the rest are dropped. The URL reaches the opener as it was written, so MAILTO: is not
  // lowered.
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
    // Each case needs its own capture, begun before the call, because reading the lines ends it.
    CapturedLog log;
    open_outside(opener, c.url);
    const auto lines = log.lines();
    if (c.opened) {
      EXPECT_EQ(opener.opened, std::vector<std::string>{c.url});
      EXPECT_EQ(lines, std::vector<std::string>{testing::info_record(
                           "sistem tarayıcısında açıldı: " + c.url)});
    } else {
      EXPECT_TRUE(opener.opened.empty()) << c.url;
      // A dropped URL is expected to leave no record either, not even a warning.
      EXPECT_TRUE(lines.empty()) << c.url;
    }
  }
}

TEST(OutsideOpening, RecordsTheOpenersError) {
  FakeOpener opener;
  opener.error = "varsayılan uygulama yok";
  CapturedLog log;
  open_outside(opener, "https://other.test/");
  // Comparing the whole list also shows that the line for a successful opening is not written
  // after a failure.
  EXPECT_EQ(log.lines(), std::vector<std::string>{testing::warn_record(
                             "bağlantı açılamadı https://other.test/: varsayılan uygulama yok")});
}

TEST(NavigationHandler, LetsFramesReachOtherHostsButRefusesTheirMainFrameDocuments) {
  struct Case {
    std::string url;
    NavigationStage stage;
    NavigationAnswer answer;
    // Separate from the answer, because a refusal does not always open something: mailto is
    // refused and opened, file is refused and dropped.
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
    // The opener is new for each case, so this counts the openings of a single call.
    EXPECT_EQ(opener.opened.size(), c.opened ? 1u : 0u) << c.url;
  }
}

TEST(NewWindowHandler, SendsEvenPanelPagesOutsideAndBlankWindowsNowhere) {
  // Shared by all four calls on purpose: the list at the end shows both that the blank and empty
  // addresses added nothing and that the other two kept their order.
  FakeOpener opener;
  // decide_navigation would keep this address in the window; asked for as a new window, it goes to
  // the opener instead.
  handle_new_window(opener, "https://" + host() + "/rapor");
  handle_new_window(opener, "about:blank");
  handle_new_window(opener, "");
  handle_new_window(opener, "mailto:destek@example.test");
  EXPECT_EQ(opener.opened,
            (std::vector<std::string>{"https://" + host() + "/rapor", "mailto:destek@example.test"}));
}

}  // namespace
}  // namespace pirsel::panel
