/*
 * Feeds scroll deltas one by one to a WheelNotches and compares the whole steps it returns, with
 * fractions kept between calls and dropped on a change of direction.
 */
#include "platform/wheel_notches.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pirsel::platform {
namespace {

struct SwipeCase {
  std::string what;
  std::vector<double> deltas;
  std::vector<int> notches;  // the answer to each delta
};

// Ten additions of -0.1 in doubles stop just short of -1, so the tenths case passes only if the
// count tolerates rounding.
TEST(WheelNotches, CountOneStepPerWholeNotch) {
  const std::vector<SwipeCase> cases = {
      {"a mouse wheel's clicks", {1.0, 1.0, -1.0}, {1, 1, -1}},
      {"a touchpad swipe of tenths", std::vector<double>(10, -0.1),
       {0, 0, 0, 0, 0, 0, 0, 0, 0, -1}},
      {"the remainder carries over", {0.6, 0.6, 0.6, 0.6}, {0, 1, 0, 1}},
      {"a fast flick of several notches at once", {2.5, 0.5}, {2, 1}},
      {"turning back starts afresh", {0.9, -0.5, -0.5}, {0, 0, -1}},
      {"the end of a swipe carries no delta", {0.0, 0.4, 0.0}, {0, 0, 0}},
  };
  for (const SwipeCase& swipe : cases) {
    WheelNotches notches;
    std::vector<int> answered;
    for (const double delta : swipe.deltas) answered.push_back(notches.add(delta));
    EXPECT_EQ(answered, swipe.notches) << swipe.what;
  }
}

}  // namespace
}  // namespace pirsel::platform
