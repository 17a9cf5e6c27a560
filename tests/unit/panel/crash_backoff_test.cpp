#include "panel/crash_backoff.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pirsel::panel {
namespace {

using namespace std::chrono_literals;

// One death: how long after the previous one it comes, and the wait it must
// be answered with.
struct Death {
  CrashBackoff::Clock::duration after_previous;
  std::chrono::seconds delay;
};

struct Case {
  std::string what;
  std::vector<Death> deaths;
};

TEST(CrashBackoff, WaitsLongerWithEveryDeathAndStartsOverAfterACalmSpell) {
  const std::vector<Case> cases = {
      {"a first death", {{0s, 1s}}},
      {"deaths in a row double the wait up to a minute",
       {{0s, 1s}, {2s, 2s}, {3s, 4s}, {5s, 8s}, {9s, 16s}, {17s, 32s}, {33s, 60s}, {61s, 60s},
        {61s, 60s}}},
      {"five minutes without a death start again at a second",
       {{0s, 1s}, {2s, 2s}, {3s, 4s}, {5min, 1s}, {2s, 2s}}},
      {"a death just short of five minutes still counts",
       {{0s, 1s}, {2s, 2s}, {5min - 1ms, 4s}}},
      {"after the longest wait, a calm spell starts over",
       {{0s, 1s}, {1s, 2s}, {1s, 4s}, {1s, 8s}, {1s, 16s}, {1s, 32s}, {1s, 60s}, {6min, 1s}}},
  };
  for (const auto& c : cases) {
    CrashBackoff backoff;
    // Far from the clock's epoch, so that the first death is not special
    // because of where time starts.
    auto now = CrashBackoff::Clock::time_point{} + 10h;
    for (std::size_t i = 0; i < c.deaths.size(); ++i) {
      now += c.deaths[i].after_previous;
      EXPECT_EQ(backoff.delay_after_death(now), c.deaths[i].delay) << c.what << ", death " << i + 1;
    }
  }
}

}  // namespace
}  // namespace pirsel::panel
