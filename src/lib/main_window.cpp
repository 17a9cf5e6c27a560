#include "lib/main_window.hpp"

#include "platform/log.hpp"
#include "platform/origins.hpp"
#include "platform/webview.hpp"

namespace pirsel::app {

platform::WindowSettings main_window_settings(std::string page_script,
                                              MainWindowHandlers handlers) {
  platform::WindowSettings settings;
  settings.label = std::string(main_window_label);
  settings.first_page = std::string(platform::start_page_url);
  settings.title = "Pirsel";
  settings.inner_size = {1400, 900};
  settings.min_inner_size = {960, 620};
  settings.centered = true;
  settings.zoom_shortcuts = true;
  settings.init_script = std::move(page_script);
  settings.on_navigation = std::move(handlers.navigation);
  settings.on_new_window = std::move(handlers.new_window);
  settings.on_download_requested = std::move(handlers.download_requested);
  settings.on_download_finished = std::move(handlers.download_finished);
  settings.on_title_changed = std::move(handlers.title_changed);
  // A view whose page process died shows nothing; the start page brings
  // the panel back once it can be reached.
  settings.on_page_process_gone = [](platform::WebView& view) {
    if (auto status = view.navigate(std::string(platform::start_page_url)); !status) {
      log::warn("cannot reopen the start page: " + status.error().text);
    }
  };
  return settings;
}

Result<platform::Window*> build_main_window(platform::App& app, std::string page_script,
                                            MainWindowHandlers handlers) {
  return app.build_window(main_window_settings(std::move(page_script), std::move(handlers)));
}

}  // namespace pirsel::app
