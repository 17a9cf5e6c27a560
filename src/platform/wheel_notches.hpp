#pragma once

namespace pirsel::platform {

// Adds smooth-scroll deltas up into whole wheel notches. A mouse wheel's
// click is a delta of 1.0; a touchpad sends many small deltas for one
// swipe, which count only as the notches they add up to.
class WheelNotches {
 public:
  // Takes one vertical delta (negative: away from the user) and answers the
  // whole notches it completes, with the delta's sign. What is left over
  // waits for the next delta; a delta the other way starts afresh.
  int add(double delta);

 private:
  double pending_ = 0.0;
};

}  // namespace pirsel::platform
