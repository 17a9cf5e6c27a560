#pragma once

#include "platform/app.hpp"

namespace pirsel::app {

// The setup hook: runs once when the event loop is ready. Registers the
// updater, builds the main window with the panel page script and its
// handlers, and starts the update watch. An error stops the program.
Status setup(platform::App& app, const platform::AppHandle& handle);

}  // namespace pirsel::app
