#pragma once

#include "platform/opener.hpp"
#include "platform/webview.hpp"
#include "platform/window.hpp"

namespace pirsel::panel {

// The main window's answer to a failed main-frame load; true when it took
// care of it. A page of the live panel host goes to the start page, which
// names the reason, waits a whole countdown and then returns to that page:
// never the engine's error page. A document of another host is opened
// outside once and the view keeps its page. Anything else, the start page
// itself included, keeps the engine's error page, so a start page that
// cannot load is never asked to load again. Loads ended by a policy answer
// or cancelled were decided already and are left alone.
bool on_load_failed(platform::Opener& opener, platform::WebView& webview,
                    const platform::LoadFailure& failure);

}  // namespace pirsel::panel
