#pragma once

#include "platform/window.hpp"

#include <string>

namespace pirsel::app {

// The main window's settings: label "main" on the start page, title
// "Pirsel", 1400 x 900 centred, at least 960 x 620, zoom keys on, the page
// script at document start. The panel module adds the handlers.
platform::WindowSettings main_window_settings(std::string page_script);

}  // namespace pirsel::app
