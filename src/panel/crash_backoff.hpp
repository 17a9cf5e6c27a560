#pragma once

#include <chrono>
#include <optional>

namespace pirsel::panel {

// How long the window waits before it brings back a page whose page process
// died. A page that kills its process on every load would otherwise reload
// without pause; the wait grows instead: 1 s after a death, doubling with
// each death that follows, at most 60 s. A death five minutes or more after
// the one before starts again at 1 s. Time comes from the caller, so the
// rule can be followed with any clock.
class CrashBackoff {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::seconds first_delay{1};
  static constexpr std::chrono::seconds longest_delay{60};
  static constexpr std::chrono::minutes calm_period{5};

  // Records a death at `now` and answers the wait before the reload.
  std::chrono::seconds delay_after_death(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_death_;
  std::chrono::seconds delay_{first_delay};
};

}  // namespace pirsel::panel
