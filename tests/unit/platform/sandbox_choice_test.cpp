#include "platform/sandbox_choice.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pirsel::platform {
namespace {

using Outcome = SandboxProbe::Outcome;

struct ChoiceCase {
  const char* name;
  SandboxProbe probe;
  bool enable;
  // Texts the warning must carry; none when the sandbox is on.
  std::vector<std::string> warning_names;
};

class SandboxChoiceTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(SandboxChoiceTest, EnablesOnlyAfterATrialRunThatWorkedAndSaysWhyNot) {
  const ChoiceCase& given = GetParam();
  const SandboxChoice choice = choose_sandbox(given.probe);
  EXPECT_EQ(choice.enable, given.enable);
  if (given.enable) {
    EXPECT_TRUE(choice.warning.empty()) << choice.warning;
    return;
  }
  // Every warning opens the same way, so one search finds them all.
  EXPECT_EQ(choice.warning.rfind("web sandbox off: ", 0), 0u) << choice.warning;
  for (const auto& name : given.warning_names) {
    EXPECT_NE(choice.warning.find(name), std::string::npos) << choice.warning;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Probes, SandboxChoiceTest,
    testing::Values(
        ChoiceCase{"started", {Outcome::started, 0, {}, false}, true, {}},
        ChoiceCase{"refused_namespaces",
                   {Outcome::failed, 1, "bwrap: No permissions to create new namespace", false},
                   false,
                   {"exited with code 1", "No permissions to create new namespace"}},
        ChoiceCase{"failed_silently", {Outcome::failed, 1, {}, false}, false, {"code 1"}},
        ChoiceCase{"killed", {Outcome::failed, 137, {}, false}, false, {"code 137"}},
        ChoiceCase{"missing_proxy", {Outcome::missing, 0, "/usr/bin/xdg-dbus-proxy", false},
                   false, {"missing", "/usr/bin/xdg-dbus-proxy"}},
        ChoiceCase{"hung", {Outcome::timed_out, 0, "no answer within 2000 ms", false}, false,
                   {"did not finish", "2000 ms"}},
        ChoiceCase{"not_started", {Outcome::not_runnable, 0, "Permission denied", false}, false,
                   {"could not be started", "Permission denied"}},
        // The engine would ignore the request anyway; the warning names the
        // switch rather than claim a confinement that does not happen.
        ChoiceCase{"switched_off", {Outcome::started, 0, {}, true}, false,
                   {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"}}),
    [](const testing::TestParamInfo<ChoiceCase>& shown) { return std::string(shown.param.name); });

}  // namespace
}  // namespace pirsel::platform
