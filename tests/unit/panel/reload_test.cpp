#include "panel/handlers.hpp"
#include "panel/window_actions.hpp"

#include "build_settings.hpp"
#include "fakes.hpp"
#include "startpage/start_address.hpp"

#include <gtest/gtest.h>

namespace pirsel::panel {
namespace {

using testing::CapturedLog;
using testing::FakeApp;
using testing::warn_record;

TEST(Reload, SendsTheMainWindowThroughTheStartPageBackToItsPage) {
  const std::string page = "https://" + std::string(build::panel_host) + "/a%20b?c=%C5%9F&d=1#e";
  auto app = std::make_shared<FakeApp>();
  auto& view = app->main_window.fake_view();
  view.shown_url = page;
  reload_with_return_address(*app);
  view.shown_url = "pirsel://localhost/index.html";
  reload_with_return_address(*app);
  EXPECT_EQ(view.navigations,
            (std::vector<std::string>{
                startpage::start_page_address_with_return(page),
                startpage::start_page_address_with_return(
                    "https://" + std::string(build::panel_host) + "/")}));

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
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], warn_record("sayfa işlemi sonlandı; sayfa 1 saniye sonra başlangıç "
                                  "sayfasından yeniden açılıyor"));
  EXPECT_TRUE(view.navigations.empty()) << "nothing happens before the wait ends";
  ASSERT_TRUE(app->ui.run_next());
  EXPECT_EQ(view.navigations,
            std::vector<std::string>{startpage::start_page_address_with_return(page)});
}

TEST(Reload, AReloadWhoseWindowIsGoneWhenTheWaitEndsDoesNothing) {
  auto app = std::make_shared<FakeApp>();
  auto& view = app->main_window.fake_view();
  reload_through_start_page_later(app, view, std::chrono::seconds(0));
  app->has_main_window = false;
  ASSERT_TRUE(app->ui.run_next());
  EXPECT_TRUE(view.navigations.empty());
}

}  // namespace
}  // namespace pirsel::panel
