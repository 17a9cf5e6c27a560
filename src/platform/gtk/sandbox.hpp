#pragma once

// The engine's page-process sandbox. Only the GTK backend includes this.

#include "platform/sandbox_choice.hpp"

#include <webkit2/webkit2.h>

namespace pirsel::platform::gtk {

// Runs the engine's own bubblewrap with a trivial command, as the engine
// would run it, and reports how that went. Takes a fraction of a second
// where the sandbox works and at most about two seconds where it hangs; any
// thread may run it.
SandboxProbe probe_sandbox();

// Confines the context's page processes when the probe says the engine can
// start them confined, and writes a warning record otherwise. Must be called
// before the context starts its first page process.
void enable_sandbox_if_possible(WebKitWebContext* web_context, const SandboxProbe& probe);

}  // namespace pirsel::platform::gtk
