/*
 * Sends a window back to its page by way of the start page, first on a direct reload and then
 * after its page process has died. FakeApp's view records each address it is told to open, and the
 * app's ui queue holds the delayed step until run_next runs it. The tests raise the death, change
 * what the view shows or whether the window exists, and then let the wait end, so the order of
 * these steps decides what each one proves.
 */
#include "panel/handlers.hpp"
#include "panel/late_reload.hpp"
#include "panel/window_actions.hpp"

#include "build_settings.hpp"
#include "fakes.hpp"
#include "startpage/start_address.hpp"

#include <gtest/gtest.h>

namespace pirsel::panel {
namespace {

using testing::CapturedLog;
using testing::FakeApp;
using testing::info_record;
using testing::warn_record;

TEST(Reload, SendsTheMainWindowThroughTheStartPageBackToItsPage) {
  const std::string page = "https://" + std::string(build::panel_host) + "/a%20b?c=%C5%9F&d=1#e";
  auto app = std::make_shared<FakeApp>();
  auto& view = app->main_window.fake_view();
  view.shown_url = page;
  reload_with_return_address(*app);
  // The start page is not a panel page, so it is not taken as the address to return to. This
  // second reload falls back to the panel's root.
  view.shown_url = "pirsel://localhost/index.html";
  reload_with_return_address(*app);
  EXPECT_EQ(view.navigations,
            (std::vector<std::string>{
                startpage::start_page_address_with_return(page),
                startpage::start_page_address_with_return(
                    "https://" + std::string(build::panel_host) + "/")}));

  // Without a main window a reload does nothing, so the count stays at the two navigations made
  // above.
  app->has_main_window = false;
  reload_with_return_address(*app);
  EXPECT_EQ(view.navigations.size(), 2u);
}

TEST(Reload, ALostPageProcessBringsTheShownPageBackAfterAWait) {
  const std::string page = "https://" + std::string(build::panel_host) + "/derin?x=1#y";
  auto app = std::make_shared<FakeApp>();
  platform::WindowSettings settings;
  install_handlers(settings, app, std::make_shared<PendingDownloads>(), window_actions(app));
  auto& view = app->main_window.fake_view();
  view.shown_url = page;
  CapturedLog log;
  settings.on_page_process_gone(view);
  // The page the view showed at its death is the one that comes back, even
  // when the view reports another by the time the wait ends.
  view.shown_url = "about:blank";
  // Read before the wait ends, so the one record must have been written at the death itself and
  // not by the later reload.
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], warn_record("sayfa işlemi sonlandı; sayfa 1 saniye sonra başlangıç "
                                  "sayfasından yeniden açılıyor"));
  EXPECT_TRUE(view.navigations.empty()) << "nothing happens before the wait ends";
  ASSERT_TRUE(app->ui.run_next());
  EXPECT_EQ(view.navigations,
            std::vector<std::string>{startpage::start_page_address_with_return(page)});
}

// The reload applies when both numbers are equal: 3 against 3 does, 3 against 4 or 9 does not. The
// row with 0 against 0 shows that zero is an ordinary value here and does not mean a missing one.
TEST(LateReload, AppliesOnlyWhileTheViewStillShowsThePageThatDied) {
  struct Case {
    const char* what;
    std::uint64_t at_death;
    std::uint64_t now;
    bool applies;
  };
  for (const auto& row : std::vector<Case>{
           {"nothing shown since the death", 3, 3, true},
           {"a death before any page was shown", 0, 0, true},
           {"the user went back to the page before", 3, 4, false},
           {"several pages since", 3, 9, false},
       }) {
    EXPECT_EQ(late_reload_applies(row.at_death, row.now), row.applies) << row.what;
  }
}

TEST(Reload, ALateReloadIsDroppedWhenTheWindowShowedAnotherPageMeanwhile) {
  const std::string form = "https://" + std::string(build::panel_host) + "/musteri/yeni";
  auto app = std::make_shared<FakeApp>();
  platform::WindowSettings settings;
  install_handlers(settings, app, std::make_shared<PendingDownloads>(), window_actions(app));
  auto& view = app->main_window.fake_view();
  view.shown_url = "https://" + std::string(build::panel_host) + "/rapor";
  CapturedLog log;
  settings.on_page_process_gone(view);
  // Alt+← during the wait: the form before the dead page comes back in a
  // new page process, and the user starts typing into it.
  view.shown_url = form;
  // This count is what makes the pending reload stale, not the changed address: the test of the
  // lost page above changes shown_url alone and its reload still runs.
  ++view.pages;
  ASSERT_TRUE(app->ui.run_next());
  EXPECT_TRUE(view.navigations.empty());
  const auto lines = log.lines();
  // The first record is the notice written at the death; the second explains why no navigation
  // followed it.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], info_record("yeniden açma bırakıldı: pencere bu arada başka bir sayfa "
                                  "gösterdi"));
}

TEST(Reload, AReloadWhoseWindowIsGoneWhenTheWaitEndsDoesNothing) {
  auto app = std::make_shared<FakeApp>();
  auto& view = app->main_window.fake_view();
  // Even a wait of zero seconds goes through the ui queue, which leaves room to take the window
  // away before the step runs. The step has to notice that for itself.
  reload_through_start_page_later(app, view, std::chrono::seconds(0));
  app->has_main_window = false;
  ASSERT_TRUE(app->ui.run_next());
  EXPECT_TRUE(view.navigations.empty());
}

}  // namespace
}  // namespace pirsel::panel
