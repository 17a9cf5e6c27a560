#pragma once

#include "platform/child_process.hpp"
#include "platform/result.hpp"
#include "update/installer_command.hpp"

#include <filesystem>
#include <string>
#include <string_view>

// Installing an update that is a Debian package: the package's name on
// disk, the control fields that must match the offer, the command lines,
// and what the installer's end means for the user.
namespace pirsel::update {

// The Debian package this program is shipped in, and where it puts the
// program.
inline constexpr std::string_view debian_package_name = "pirsel";
inline constexpr std::string_view installed_program = "/usr/bin/pirsel";

// A Debian binary package: an ar archive whose first member is
// "debian-binary".
bool is_debian_archive(std::string_view bytes);

// "pirsel_<version>_amd64.deb".
std::string debian_file_name(std::string_view version);

// The control fields read before installing.
struct ControlFields {
  std::string package;
  std::string version;
  // Read when dpkg-deb was asked for it (the release checks do); empty
  // otherwise.
  std::string architecture;
};

// dpkg-deb printing the Package and Version fields of a package file.
InstallerCommand control_fields_command(const std::filesystem::path& package);

// Reads dpkg-deb's "Package: ...", "Version: ..." and, when present,
// "Architecture: ..." lines.
Result<ControlFields> parse_control_fields(std::string_view output);

// dpkg-deb's answer: the fields, or why they could not be read.
Result<ControlFields> control_fields_from(const Result<platform::ChildExit>& ran);

// A signed package of another program or of another version (an older one
// offered under a newer number) is refused here.
Status check_control_fields(const ControlFields& fields, std::string_view offered_version);

// apt-get installing the package file as root, through pkexec, which asks
// the desktop's authorisation agent for the password.
InstallerCommand apt_install_command(const std::filesystem::path& package);

// The last line of apt's output that reports an error ("E: ..."), else its
// last non-empty line.
std::string last_error_line(std::string_view output);

// What the end of pkexec apt-get install means: success, or the error the
// user is shown.
Status apt_install_result(const Result<platform::ChildExit>& ran);

}  // namespace pirsel::update
