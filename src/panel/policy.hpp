#pragma once

#include "platform/opener.hpp"
#include "platform/origins.hpp"
#include "platform/window.hpp"

#include <array>
#include <string>
#include <string_view>

namespace pirsel::panel {

// Schemes whose URLs stay in the main window whatever their host: the
// program's own pages and the documents that pages make for themselves.
inline constexpr std::array<std::string_view, 4> schemes_kept_whatever_the_host = {
    "blob", "data", "about", platform::asset_scheme};

// Whether a URL may be shown in the main window: the program's own pages
// (the asset scheme, and on Windows its plain-http form), the panel over https
// on exactly the live panel host, and the blob, data and about documents that
// pages make for themselves. A URL the parser refuses does not stay.
bool stays_in_window(std::string_view url);

// Hands a web, mail or telephone URL to the desktop's default handler and
// records the outcome; any other URL is dropped without a trace.
void open_outside(platform::Opener& opener, const std::string& url);

// The main window's navigation decision. The engine asks at two stages:
// for every request of any frame (it cannot tell frames from the main frame
// there), and for each document that arrives for the main frame. Web URLs of
// other hosts go on at the request stage so that frames of panel pages keep
// working; a main-frame document that does not stay is refused when it
// arrives and opened outside.
platform::NavigationAnswer decide_navigation(platform::Opener& opener,
                                             const platform::Navigation& navigation);

// A page's request for a new window: no window is ever opened; the URL goes
// to the outside opening only.
void handle_new_window(platform::Opener& opener, const std::string& url);

}  // namespace pirsel::panel
