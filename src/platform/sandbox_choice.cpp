#include "platform/sandbox_choice.hpp"

namespace pirsel::platform {
namespace {

// One fixed opening, so that an administrator can search the logs of many
// machines for it.
constexpr const char* warning_opening =
    "web sandbox off: web pages run without the engine's sandbox, with the user's own access to "
    "files, because ";

std::string with_detail(std::string cause, const std::string& detail) {
  if (!detail.empty()) cause += " (" + detail + ")";
  return cause;
}

std::string cause_of(const SandboxProbe& probe) {
  using Outcome = SandboxProbe::Outcome;
  switch (probe.outcome) {
    case Outcome::started: return {};
    case Outcome::missing: return with_detail("a program the sandbox needs is missing", probe.detail);
    case Outcome::failed:
      return with_detail("bwrap cannot make its namespaces here: a trial run exited with code " +
                             std::to_string(probe.exit_code),
                         probe.detail);
    case Outcome::timed_out:
      return with_detail("a trial run of bwrap did not finish in time", probe.detail);
    case Outcome::not_runnable:
      return with_detail("a trial run of bwrap could not be started", probe.detail);
  }
  return "the trial run of bwrap gave no usable answer";
}

}  // namespace

SandboxChoice choose_sandbox(const SandboxProbe& probe) {
  if (probe.disabled_by_environment) {
    return {false, std::string(warning_opening) +
                       "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set in the environment"};
  }
  if (probe.outcome == SandboxProbe::Outcome::started) return {true, {}};
  return {false, std::string(warning_opening) + cause_of(probe)};
}

}  // namespace pirsel::platform
