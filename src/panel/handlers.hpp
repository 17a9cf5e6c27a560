#pragma once

#include "panel/crash_backoff.hpp"
#include "panel/downloads.hpp"
#include "panel/shell_request.hpp"
#include "platform/app.hpp"
#include "platform/window.hpp"

#include <memory>

namespace pirsel::panel {

// The actions the page's shell requests start, on this application: full
// screen, printing and the reload. The update check is left empty for the
// caller to fill.
ShellActions window_actions(const platform::AppHandle& app);

// What the main window does when the engine's page process is gone: the page
// it showed comes back through the start page, after the wait `backoff`
// answers for this death.
void on_page_process_gone(const platform::AppHandle& app, CrashBackoff& backoff,
                          platform::WebView& webview);

// Puts the main window's handlers into its settings: navigation, new window
// and failed loads (each holding the application, through which it reaches
// the opener), the two download handlers (sharing `pending`), the
// title-change handler with the shell's actions, the reload after a lost
// page process, and the answers to the pages' permission requests.
void install_handlers(platform::WindowSettings& settings, const platform::AppHandle& app,
                      std::shared_ptr<PendingDownloads> pending, ShellActions actions);

}  // namespace pirsel::panel
