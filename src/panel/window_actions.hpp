#pragma once

#include "platform/app.hpp"
#include "platform/result.hpp"
#include "platform/webview.hpp"
#include "platform/window.hpp"

#include <chrono>
#include <string>

namespace pirsel::panel {

// How long a print request waits, so that the page's title is back before the
// print dialog copies it.
inline constexpr std::chrono::milliseconds print_delay{200};

// Switches the window's full screen and records the new state.
void toggle_fullscreen(platform::Window& window);

// Starts a background task that, 200 ms later, opens the engine's print
// dialog for the web view of the window with that label.
void print_page(const platform::AppHandle& app, std::string window_label);

// The address the start page returns to after a reload: the URL the view
// shows when it is a page of the live panel host, else the panel address.
std::string return_address_for(const Result<std::string>& shown_url);

// Sends the web view through the start page, which returns to the page it
// showed (see return_address_for) once the panel can be reached.
void reload_through_start_page(platform::WebView& webview);

// Sends the web view through the start page after `delay`, back to the page
// it shows now. The wait is a timer of the task runtime; when it ends, the
// view's window is looked up again by its label, since it may be gone, and
// nothing happens if the view has shown another page meanwhile.
void reload_through_start_page_later(const platform::AppHandle& app, platform::WebView& webview,
                                     std::chrono::seconds delay);

// The reload a page asks for: on the main window, if there is one.
void reload_with_return_address(platform::App& app);

}  // namespace pirsel::panel
