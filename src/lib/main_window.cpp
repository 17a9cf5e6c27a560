#include "lib/main_window.hpp"

#include "platform/origins.hpp"

namespace pirsel::app {

platform::WindowSettings main_window_settings(std::string page_script) {
  platform::WindowSettings settings;
  settings.label = std::string(platform::main_window_label);
  settings.first_page = std::string(platform::start_page_url);
  settings.title = "Pirsel";
  settings.inner_size = {1400, 900};
  settings.min_inner_size = {960, 620};
  settings.centered = true;
  settings.zoom_shortcuts = true;
  settings.init_script = std::move(page_script);
  return settings;
}

}  // namespace pirsel::app
