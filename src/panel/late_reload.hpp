#pragma once

#include <cstdint>

namespace pirsel::panel {

// Whether a reload scheduled when the page process died still applies when
// its wait ends, from the view's page count then and now. It brings back the
// page that died with its process; once the window has shown another page
// (the user went back with Alt+← or followed a link, and may be typing into
// a form there), reloading would throw that page away instead.
bool late_reload_applies(std::uint64_t pages_at_death, std::uint64_t pages_now);

}  // namespace pirsel::panel
