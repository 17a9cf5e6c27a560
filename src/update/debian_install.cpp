#include "update/debian_install.hpp"

#include "platform/child_process.hpp"
#include "platform/log.hpp"
#include "update/debian_package.hpp"

namespace pirsel::update {
namespace {

Result<platform::ChildExit> run(const InstallerCommand& command) {
  log::debug("Executing updater " + command.program.string() +
             " with parameters: " + join_arguments(command.arguments));
  return platform::run_child(command.program.string(), command.arguments);
}

}  // namespace

Status check_debian_package(const std::filesystem::path& package, std::string_view version) {
  const auto fields = control_fields_from(run(control_fields_command(package)));
  if (!fields) return fields.error();
  log::debug("paket bilgileri: " + fields.value().package + " " + fields.value().version);
  return check_control_fields(fields.value(), version);
}

Status run_debian_install(const InstallerCommand& command) {
  return apt_install_result(run(command));
}

Status start_installed_program() {
  // The program takes no arguments, so the new one gets none either.
  return platform::start_detached(std::filesystem::path(installed_program), {});
}

}  // namespace pirsel::update
