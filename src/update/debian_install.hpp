#pragma once

#include "platform/result.hpp"
#include "update/installer_command.hpp"

#include <filesystem>
#include <string_view>

// The steps that install a verified Debian package, through the platform's
// child processes. Each blocks until its programs have ended.
namespace pirsel::update {

// Reads the package's control fields with dpkg-deb; an error unless they
// name this program at the offered version.
Status check_debian_package(const std::filesystem::path& package, std::string_view version);

// Runs the installation command (pkexec apt-get install) and tells how it
// ended.
Status run_debian_install(const InstallerCommand& command);

// Starts the installed program, detached, to take over from this one.
Status start_installed_program();

}  // namespace pirsel::update
