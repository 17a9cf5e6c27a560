#pragma once

#include "platform/child_process.hpp"
#include "platform/result.hpp"
#include "update/installer_command.hpp"

#include <filesystem>
#include <string>
#include <string_view>

// Installing an update that is a Debian package, as the install helper does
// it as root: the package's name on disk, the control fields that must match
// the offer and the build, the command lines, and what apt's end means.
namespace pirsel::update {

// The Debian package this program is shipped in, and where it puts the
// program.
inline constexpr std::string_view debian_package_name = "pirsel";
inline constexpr std::string_view installed_program = "/usr/bin/pirsel";

// A Debian binary package: an ar archive whose first member is
// "debian-binary".
bool is_debian_archive(std::string_view bytes);

// "pirsel_<version>_<architecture>.deb".
std::string debian_file_name(std::string_view version, std::string_view architecture);

// The control fields read before installing.
struct ControlFields {
  std::string package;
  std::string version;
  std::string architecture;
};

// dpkg-deb printing the Package, Version and Architecture fields of a
// package file.
InstallerCommand control_fields_command(const std::filesystem::path& package);

// Reads dpkg-deb's "Package: ...", "Version: ..." and "Architecture: ..."
// lines.
Result<ControlFields> parse_control_fields(std::string_view output);

// dpkg-deb's answer: the fields, or why they could not be read (the reason
// alone; the caller says what could not be read).
Result<ControlFields> control_fields_from(const Result<platform::ChildExit>& ran);

// A signed package of another program, of another version (an older one
// offered under a newer number) or for another architecture is refused
// here. The error names what the package is.
Status check_control_fields(const ControlFields& fields, std::string_view offered_version,
                            std::string_view architecture);

// apt-get installing the package file, waiting up to five minutes for
// another package manager to let go of dpkg's lock.
InstallerCommand apt_install_command(const std::filesystem::path& package);

// The last line of a program's output that reports an error ("E: ..."),
// else its last non-empty line.
std::string last_error_line(std::string_view output);

// What the end of apt-get install means: success, or why it failed (its
// exit code and its last error line).
Status apt_install_result(const Result<platform::ChildExit>& ran);

}  // namespace pirsel::update
