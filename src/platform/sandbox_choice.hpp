#pragma once

#include <string>

// Whether the web engine's page processes run confined. The engine starts
// them through bubblewrap and, where bubblewrap cannot make its namespaces
// (a container's seccomp profile, a kernel or security module that refuses
// unprivileged user namespaces), ends the whole program instead of falling
// back. A trial run of the same bubblewrap finds that out first.
namespace pirsel::platform {

// What the trial run of bubblewrap showed.
struct SandboxProbe {
  enum class Outcome {
    started,       // the trivial command ran and exited 0
    missing,       // a program the sandbox needs is not installed
    failed,        // bubblewrap ran and exited with an error
    timed_out,     // it did not finish within the time allowed
    not_runnable,  // it could not even be started
  };
  Outcome outcome = Outcome::failed;
  // The exit code for `failed`; what is missing or why it could not start
  // otherwise; bubblewrap's own complaint, when it wrote one.
  int exit_code = 0;
  std::string detail;
  // The engine's own switch (WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS) is
  // set: the engine would ignore the request to confine its pages.
  bool disabled_by_environment = false;
};

struct SandboxChoice {
  bool enable = false;
  // Empty when the sandbox is on; otherwise the warning record's text,
  // which names the cause.
  std::string warning;
};

SandboxChoice choose_sandbox(const SandboxProbe& probe);

}  // namespace pirsel::platform
