#pragma once

#include "platform/opener.hpp"
#include "platform/webview.hpp"
#include "platform/window.hpp"

#include <optional>
#include <string>

namespace pirsel::panel {

// Where the window goes when a page of the live panel host could not be
// loaded: the start page, which names the reason, waits a whole countdown and
// then returns to that page. None for any other URL, and for loads ended by
// a policy answer or cancelled.
std::optional<std::string> start_page_after_failure(const platform::LoadFailure& failure);

// The main window's answer to a failed main-frame load; true when it took
// care of it. A panel page goes through the start page (above), never to the
// engine's error page. A document of another host is opened outside once and
// the view keeps its page. Anything else, the start page itself included,
// keeps the engine's error page, so a start page that cannot load is never
// asked to load again.
bool on_load_failed(platform::Opener& opener, platform::WebView& webview,
                    const platform::LoadFailure& failure);

}  // namespace pirsel::panel
