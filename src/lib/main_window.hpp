#pragma once

#include "platform/app.hpp"
#include "platform/window.hpp"

#include <string>

namespace pirsel::app {

inline constexpr std::string_view main_window_label = "main";

// The handlers the main window's web view is built with.
struct MainWindowHandlers {
  platform::NavigationHandler navigation;
  platform::NewWindowHandler new_window;
  platform::DownloadRequestedHandler download_requested;
  platform::DownloadFinishedHandler download_finished;
  platform::TitleChangedHandler title_changed;
};

// The main window's settings: label "main" on the start page, title
// "Pirsel", 1400 x 900 centred, at least 960 x 620, zoom keys on, the page
// script at document start, then the handlers in their order.
platform::WindowSettings main_window_settings(std::string page_script,
                                              MainWindowHandlers handlers);

// Builds the main window; an error comes back unchanged.
Result<platform::Window*> build_main_window(platform::App& app, std::string page_script,
                                            MainWindowHandlers handlers);

}  // namespace pirsel::app
