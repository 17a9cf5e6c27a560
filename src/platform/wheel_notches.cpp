#include "platform/wheel_notches.hpp"

#include <cmath>

namespace pirsel::platform {
namespace {

// Deltas such as 0.1 are not exact in binary: ten of them must still make a
// notch.
constexpr double rounding_slack = 1e-9;

}  // namespace

int WheelNotches::add(double delta) {
  if (delta * pending_ < 0.0) pending_ = 0.0;
  pending_ += delta;
  const double whole = std::trunc(pending_ + std::copysign(rounding_slack, pending_));
  pending_ -= whole;
  return static_cast<int>(whole);
}

}  // namespace pirsel::platform
