#include "panel/crash_backoff.hpp"

#include <algorithm>

namespace pirsel::panel {

std::chrono::seconds CrashBackoff::delay_after_death(Clock::time_point now) {
  const bool calm_since_last = !last_death_ || now - *last_death_ >= calm_period;
  delay_ = calm_since_last ? first_delay : std::min(delay_ * 2, longest_delay);
  last_death_ = now;
  return delay_;
}

}  // namespace pirsel::panel
