/*
 * Reloads the shown page by navigating to the start page with a return address made from the
 * view's current URL. The immediate form does so at once; the delayed form notes the address and
 * the page count first, sleeps on a task, then goes back to the UI thread and navigates only if
 * the count is unchanged.
 */
#include "panel/window_actions.hpp"

#include "panel/late_reload.hpp"
#include "platform/log.hpp"
#include "platform/origins.hpp"
#include "startpage/start_address.hpp"

namespace pirsel::panel {

namespace {

std::string start_page_returning_to_shown_page(platform::WebView& webview) {
  return startpage::start_page_address_with_return(return_address_for(webview.url()));
}

// The parameters are taken by value because the coroutine outlives its caller. The window travels
// as a label, not a pointer, since it may be closed during the wait.
platform::Task<void> navigate_later(platform::AppHandle app, std::string window_label,
                                    std::string address, std::uint64_t pages_then,
                                    std::chrono::seconds delay) {
  co_await app->tasks().sleep(delay);
  platform::post_to_ui_with_app(std::move(app), [window_label, address,
                                                 pages_then](platform::App& application) {
    auto* window = application.window(window_label);
    if (window == nullptr) return;
    platform::WebView& webview = window->webview();
    // With 5 pages at the death and 6 now, the user has moved on and the reload is dropped.
    if (!late_reload_applies(pages_then, webview.pages_shown())) {
      log::info("yeniden açma bırakıldı: pencere bu arada başka bir sayfa gösterdi");
      return;
    }
    // A failed navigation leaves the page as it is; nothing else can be done.
    (void)webview.navigate(address);
  });
}

}  // namespace

void reload_through_start_page(platform::WebView& webview) {
  // A failed navigation leaves the page as it is; nothing else can be done.
  (void)webview.navigate(start_page_returning_to_shown_page(webview));
}

void reload_through_start_page_later(const platform::AppHandle& app, platform::WebView& webview,
                                     std::chrono::seconds delay) {
  // The address and the count are read here, before the wait, so they describe the page that was
  // showing when the reload was scheduled.
  app->tasks().spawn(navigate_later(app, webview.window().label(),
                                    start_page_returning_to_shown_page(webview),
                                    webview.pages_shown(), delay));
}

void reload_with_return_address(platform::App& app) {
  if (auto* window = app.window(platform::main_window_label)) reload_through_start_page(window->webview());
}

}  // namespace pirsel::panel
