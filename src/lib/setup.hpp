#pragma once

#include "platform/app.hpp"

#include <string>
#include <string_view>

namespace pirsel::app {

// The setup hook: runs once when the event loop is ready. Registers the
// updater, builds the main window with the panel page script and its
// handlers, and starts the update watch. An error stops the program.
Status setup(platform::App& app, const platform::AppHandle& handle);

// The panel page script from its template: every "__HOST__" becomes the
// panel host, then every "__SURUM__" the version, then every
// "__YENILE_TUSU__" "true".
std::string fill_page_script(std::string_view script_template, std::string_view host,
                             std::string_view version);

}  // namespace pirsel::app
