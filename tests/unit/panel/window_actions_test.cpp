/*
 * Exercises the window actions: switching full screen, choosing the address to come back to, and
 * printing after a delay. toggle_fullscreen works on the window at once and records the outcome,
 * and return_address_for is a plain mapping from what the window shows to an address. print_page
 * takes the app and a window label and leaves the work to a later step on the ui queue, so those
 * tests call run_next once for each request.
 */
#include "panel/window_actions.hpp"

#include "build_settings.hpp"
#include "fakes.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace pirsel::panel {
namespace {

using testing::CapturedLog;
using testing::FakeApp;
using testing::FakeWindow;
using testing::info_record;
using testing::warn_record;

TEST(FullScreen, SwitchesToTheOtherStateAndRecordsIt) {
  struct Case {
    const char* name;
    bool fullscreen;
    std::optional<std::string> query_error;
    std::optional<std::string> set_error;
    bool fullscreen_after;
    std::string record;
  };
  // A state that cannot be read counts as not full screen: in the "unreadable" row the window is
  // already full, the query fails, and the switch asks for full screen again, so it ends as true.
  // In the "refused" row the state stays as it was and the warning carries the window's own error
  // text.
  const Case cases[] = {
      {"normal", false, {}, {}, true, info_record("tam ekran: açıldı")},
      {"full", true, {}, {}, false, info_record("tam ekran: kapandı")},
      {"unreadable", true, "sorgu yok", {}, true, info_record("tam ekran: açıldı")},
      {"refused", false, {}, "pencere yöneticisi yok", false,
       warn_record("tam ekran değiştirilemedi: pencere yöneticisi yok")},
  };
  for (const auto& c : cases) {
    FakeWindow window;
    window.fullscreen = c.fullscreen;
    window.query_error = c.query_error;
    window.set_error = c.set_error;
    CapturedLog log;
    toggle_fullscreen(window);
    EXPECT_EQ(window.fullscreen, c.fullscreen_after) << c.name;
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.record}) << c.name;
  }
}

TEST(FullScreen, TwoSwitchesInARowReturnToTheFirstState) {
  FakeWindow window;
  CapturedLog log;
  toggle_fullscreen(window);
  toggle_fullscreen(window);
  EXPECT_FALSE(window.fullscreen);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{info_record("tam ekran: açıldı"),
                                                   info_record("tam ekran: kapandı")}));
}

TEST(ReturnAddress, IsTheShownPanelPageElseThePanelAddress) {
  const std::string h(build::panel_host);
  const std::string panel = "https://" + h + "/";
  struct Case {
    Result<std::string> shown;
    std::string address;
  };
  // The host must equal the panel's, while another port is kept. A subdomain is a different host,
  // and in the row with the at sign the panel's name is just the user part before the real host.
  // An error in reading the address falls back to the panel as well.
  const Case cases[] = {
      {std::string("https://" + h + "/siparis?durum=açık&s=2#satir-4"),
       "https://" + h + "/siparis?durum=açık&s=2#satir-4"},
      {std::string("https://" + h + ":8443/x"), "https://" + h + ":8443/x"},
      {std::string("pirsel://localhost/index.html?devam=x"), panel},
      {std::string("https://sub." + h + "/"), panel},
      {std::string("https://" + h + "@evil.test/"), panel},
      {std::string("about:blank"), panel},
      {make_error("görünüm yok"), panel},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(return_address_for(c.shown), c.address) << (c.shown ? c.shown.value() : "(error)");
  }
}

TEST(Printing, EachRequestPrintsTheNamedWindowAfterTheDelay) {
  auto app = std::make_shared<FakeApp>();
  const auto asked = std::chrono::steady_clock::now();
  print_page(app, "main");
  print_page(app, "main");
  ASSERT_TRUE(app->ui.run_next());
  // The clock was read before the first request, so the time spent in print_page counts too; this
  // checks a lower bound, not an exact delay.
  EXPECT_GE(std::chrono::steady_clock::now() - asked, print_delay);
  ASSERT_TRUE(app->ui.run_next());
  // Two requests for the same window are not merged into one.
  EXPECT_EQ(app->main_window.fake_view().prints, 2);
  // The UI steps held the waits' last references to the app, never the
  // waits themselves, which end on a worker thread of the app's own.
  EXPECT_EQ(app.use_count(), 1);
}

TEST(Printing, RecordsWhyThePrintDialogDidNotOpen) {
  auto app = std::make_shared<FakeApp>();
  app->main_window.fake_view().print_error = "yazıcı sistemi yok";
  CapturedLog log;
  print_page(app, "main");
  // No window has this label. The request still takes its turn on the ui queue and ends as a
  // warning, not as a failure for the caller.
  print_page(app, "kapanmis");
  ASSERT_TRUE(app->ui.run_next());
  ASSERT_TRUE(app->ui.run_next());
  auto lines = log.lines();
  // The two waits may end in either order, so the records are sorted before they are compared.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       warn_record("yazdırma paneli açılamadı: pencere bulunamadı"),
                       warn_record("yazdırma paneli açılamadı: yazıcı sistemi yok")}));
}

}  // namespace
}  // namespace pirsel::panel
