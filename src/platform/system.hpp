#pragma once

#include "platform/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Operating-system services that each backend provides.
namespace pirsel::platform {

// The per-user configuration folder (XDG config home; roaming application
// data on Windows). The caller adds the application identifier.
Result<std::filesystem::path> user_config_dir();
// The per-user data folder (XDG data home; roaming application data on
// Windows), where the web engine keeps the pages' storage too.
Result<std::filesystem::path> user_data_dir();
Result<std::filesystem::path> user_downloads_dir();
Result<std::filesystem::path> user_temp_dir();

// Creates a new folder "<parent>/<prefix>XXXXXX" with a unique random suffix.
Result<std::filesystem::path> make_unique_dir(const std::filesystem::path& parent,
                                              std::string_view prefix);

// Starts an installer program with arguments, detached. Success means it
// started; the caller then ends the process.
Status launch_installer(const std::filesystem::path& program,
                        const std::vector<std::string>& arguments);

// Ends the process now, without running exit handlers or waiting for tasks.
[[noreturn]] void exit_process(int code);

// What this build is, for choosing update packages.
struct BuildTarget {
  std::string_view target;       // "linux", "windows"
  std::string_view arch;         // the manifest's name: "x86_64", "aarch64", ...
  std::string_view bundle_type;  // "nsis", "msi", "deb", ... or "unknown"
};
BuildTarget build_target();

}  // namespace pirsel::platform
