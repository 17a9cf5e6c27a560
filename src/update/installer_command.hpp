#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The installer command lines. They need nothing but the standard library,
// so the Windows build compiles this file as it is and its tests start the
// very command lines the updater builds.
namespace pirsel::update {

enum class InstallMode { passive, quiet, basic_ui };

// An installer ready to start: the program and its arguments, each already
// in its command-line form, joined with single spaces when started.
struct InstallerCommand {
  std::filesystem::path program;
  std::vector<std::string> arguments;
};

// Quotes one argument as Windows programs split their command line.
std::string quote_windows_argument(std::string_view argument);
// A value inside a quoted MSI property: quotes doubled.
std::string escape_msi_property(std::string_view value);

InstallerCommand nsis_command(const std::filesystem::path& installer, InstallMode mode,
                              const std::vector<std::string>& program_arguments);
// `system_root` is the SYSTEMROOT folder, or empty when it is not set.
InstallerCommand msi_command(const std::filesystem::path& package, InstallMode mode,
                             const std::vector<std::string>& program_arguments,
                             const std::string& system_root);

std::string join_arguments(const std::vector<std::string>& arguments);

}  // namespace pirsel::update
