#include "update/installer_command.hpp"

namespace pirsel::update {
namespace {

namespace fs = std::filesystem;

std::string backslashes(std::size_t count) { return std::string(count, '\\'); }

}  // namespace

std::string quote_windows_argument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string quoted = "\"";
  std::size_t pending = 0;  // backslashes not yet written
  for (const char c : argument) {
    if (c == '\\') {
      ++pending;
      continue;
    }
    // Backslashes are literal unless a quote follows them.
    quoted += backslashes(c == '"' ? pending * 2 + 1 : pending);
    pending = 0;
    quoted += c;
  }
  // The closing quote follows: double the backslashes before it.
  quoted += backslashes(pending * 2);
  quoted += '"';
  return quoted;
}

std::string escape_msi_property(std::string_view value) {
  std::string escaped;
  for (const char c : value) {
    escaped += c;
    if (c == '"') escaped += '"';
  }
  return escaped;
}

InstallerCommand nsis_command(const fs::path& installer, InstallMode mode,
                              const std::vector<std::string>& program_arguments) {
  InstallerCommand command{.program = installer, .arguments = {}};
  if (mode == InstallMode::passive) command.arguments.emplace_back("/P");
  if (mode == InstallMode::quiet) command.arguments.emplace_back("/S");
  command.arguments.emplace_back("/UPDATE");
  if (mode != InstallMode::basic_ui) command.arguments.emplace_back("/R");
  command.arguments.emplace_back("/ARGS");
  for (const auto& argument : program_arguments) {
    command.arguments.push_back(quote_windows_argument(argument));
  }
  return command;
}

InstallerCommand msi_command(const fs::path& package, InstallMode mode,
                             const std::vector<std::string>& program_arguments,
                             const std::string& system_root) {
  InstallerCommand command{
      .program = system_root.empty() ? fs::path("msiexec.exe")
                                     : fs::path(system_root + "\\System32\\msiexec.exe"),
      .arguments = {"/i", "\"" + package.string() + "\""}};
  switch (mode) {
    case InstallMode::passive: command.arguments.emplace_back("/passive"); break;
    case InstallMode::quiet: command.arguments.emplace_back("/quiet"); break;
    case InstallMode::basic_ui: command.arguments.emplace_back("/qb+"); break;
  }
  command.arguments.emplace_back("/promptrestart");
  command.arguments.emplace_back("AUTOLAUNCHAPP=True");
  // Each argument keeps its own command-line quoting inside the property so
  // the relaunched program receives it whole.
  std::vector<std::string> relaunch;
  for (const auto& argument : program_arguments) {
    relaunch.push_back(escape_msi_property(quote_windows_argument(argument)));
  }
  command.arguments.push_back("LAUNCHAPPARGS=\"" + join_arguments(relaunch) + "\"");
  return command;
}

std::string join_arguments(const std::vector<std::string>& arguments) {
  std::string joined;
  for (const auto& argument : arguments) {
    if (!joined.empty()) joined += ' ';
    joined += argument;
  }
  return joined;
}

}  // namespace pirsel::update
