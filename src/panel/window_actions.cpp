#include "panel/window_actions.hpp"

#include "build_settings.hpp"
#include "panel/url.hpp"
#include "platform/log.hpp"
#include "startpage/panel_address.hpp"

namespace pirsel::panel {

void toggle_fullscreen(platform::Window& window) {
  const auto state = window.is_fullscreen();
  const bool was_fullscreen = state.ok() && state.value();
  const auto switched = window.set_fullscreen(!was_fullscreen);
  if (switched) {
    log::info(was_fullscreen ? "tam ekran: kapandı" : "tam ekran: açıldı");
  } else {
    log::warn("tam ekran değiştirilemedi: " + switched.error().text);
  }
}

namespace {

platform::Task<void> print_later(platform::AppHandle app, std::string window_label) {
  co_await app->tasks().sleep(print_delay);
  platform::post_to_ui_with_app(std::move(app), [window_label = std::move(window_label)](
                                                    platform::App& application) {
    auto* window = application.window(window_label);
    const Status printed =
        window ? window->webview().print() : Status(make_error("pencere bulunamadı"));
    if (!printed) log::warn("yazdırma paneli açılamadı: " + printed.error().text);
  });
}

}  // namespace

void print_page(const platform::AppHandle& app, std::string window_label) {
  app->tasks().spawn(print_later(app, std::move(window_label)));
}

std::string return_address_for(const Result<std::string>& shown_url) {
  if (shown_url) {
    const auto parsed = parse_url(shown_url.value());
    if (parsed && parsed->host == build::panel_host) return shown_url.value();
  }
  return startpage::panel_address(build::panel_host);
}

}  // namespace pirsel::panel
