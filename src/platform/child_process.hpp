#pragma once

#include "platform/result.hpp"

#include <filesystem>
#include <string>
#include <vector>

// Child processes on Linux, where an update package is installed by other
// programs (the package tools, the authorisation agent) and the installed
// program is started again afterwards. Windows starts its installer through
// launch_installer in platform/system.hpp instead.
namespace pirsel::platform {

// How a child process that was asked for ended.
struct ChildExit {
  // The program was not found (on the search path, or at the path given).
  bool program_missing = false;
  // The exit code; 128 + the signal number when a signal ended it.
  int code = 0;
  // What it wrote to standard output and standard error, interleaved.
  std::string output;
};

// Runs a program, looked up on the search path unless it holds a slash,
// with standard input from /dev/null, and waits for it. An error only when
// the process could not be set up at all. Blocking.
Result<ChildExit> run_child(const std::string& program, const std::vector<std::string>& arguments);

// Starts a program in a session of its own and does not wait for it; it
// outlives this process.
Status start_detached(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments);

}  // namespace pirsel::platform
