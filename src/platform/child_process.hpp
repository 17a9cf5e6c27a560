#pragma once

#include "platform/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Child processes on Linux, where an update package is installed by other
// programs (the authorisation tool, the install helper, the package tools)
// and the installed program is started again afterwards. Windows starts its
// installer through launch_installer in platform/system.hpp instead. Plain
// POSIX: the install helper, which runs as root, uses it too.
namespace pirsel::platform {

// How a child process that was asked for ended.
struct ChildExit {
  // The program was not found at the path given.
  bool program_missing = false;
  // The exit code; 128 + the signal number when a signal ended it.
  int code = 0;
  // What it wrote to standard output and standard error, interleaved, until
  // it ended.
  std::string output;
};

// A program to run and wait for. The program is an absolute path and is
// never looked up on a search path.
struct ChildCommand {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  // "NAME=value" entries; none: this process's own environment.
  std::optional<std::vector<std::string>> environment;
  // Written to its standard input, piece after piece, which is then closed;
  // with no pieces it reads from /dev/null. A child that ends or stops
  // reading early ends the writing without an error.
  std::vector<std::string_view> input;
};

// Runs the command and waits for the child itself to end: the output is
// read until then, not until the end of the pipe, which a grandchild left
// running (a daemon a maintainer script started) may hold open for ever.
// An error only when the process could not be set up at all. Blocking.
Result<ChildExit> run_child(const ChildCommand& command);

// Starts a program in a session of its own and does not wait for it; it
// outlives this process.
Status start_detached(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments);

}  // namespace pirsel::platform
