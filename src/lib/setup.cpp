#include "lib/setup.hpp"

#include "build_settings.hpp"
#include "lib/main_window.hpp"
#include "platform/log.hpp"

#include <memory>

namespace pirsel::app {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// ---- Pieces the other modules provide; each is one call below. ----

// The updater facility, registered on the application.
Status register_updater(platform::App&) { return {}; }

// The panel page script's template.
std::string_view page_script_template() { return {}; }

// The main window's handlers: until the panel modules take over, every
// navigation is allowed, new windows are refused and every download
// proceeds.
MainWindowHandlers main_window_handlers(const platform::AppHandle&) {
  MainWindowHandlers handlers;
  handlers.navigation = [](const platform::Navigation&) { return platform::NavigationAnswer::allow; };
  handlers.new_window = [](const std::string& url) { log::info("new window refused: " + url); };
  handlers.download_requested = [](platform::WebView&, platform::DownloadRequest&) { return true; };
  handlers.download_finished = [](platform::WebView&, const platform::DownloadEnd&) { return true; };
  handlers.title_changed = [](platform::WebView&, const std::string&) {};
  return handlers;
}

// The update watch task, started detached.
void start_update_watch(const platform::AppHandle&) {}

}  // namespace

std::string fill_page_script(std::string_view script_template, std::string_view host,
                             std::string_view version) {
  std::string script(script_template);
  replace_all(script, "__HOST__", host);
  replace_all(script, "__SURUM__", version);
  replace_all(script, "__YENILE_TUSU__", "true");
  return script;
}

Status setup(platform::App& app, const platform::AppHandle& handle) {
  if (auto registered = register_updater(app); !registered) return registered;
  const std::string page_script =
      fill_page_script(page_script_template(), build::panel_host, build::version);
  auto window = build_main_window(app, page_script, main_window_handlers(handle));
  if (!window) return window.error();
  start_update_watch(handle);
  return {};
}

}  // namespace pirsel::app
