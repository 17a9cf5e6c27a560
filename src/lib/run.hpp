#pragma once

namespace pirsel::app {

// Assembles the application, runs it until the main window closes and ends
// the process with the loop's exit code. Never returns.
[[noreturn]] void run();

}  // namespace pirsel::app
