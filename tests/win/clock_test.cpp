#include "platform/win/services.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace pirsel::platform::win {
namespace {

using namespace std::chrono;

TEST(SystemTime, FiletimeCountsConvertFrom1601ToTheUnixEpoch) {
  const struct {
    std::uint64_t ticks;
    system_clock::duration since_epoch;
  } cases[] = {
      {116444736000000000ULL, system_clock::duration::zero()},
      {116444736000000000ULL + 1, duration_cast<system_clock::duration>(nanoseconds(100))},
      // 2000-01-01T00:00:00Z.
      {125911584000000000ULL, duration_cast<system_clock::duration>(seconds(946684800))},
      // 1601-01-01 itself, long before 1970.
      {0, duration_cast<system_clock::duration>(seconds(-11644473600LL))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticks);
    EXPECT_EQ(system_time_from_filetime(c.ticks).time_since_epoch(), c.since_epoch);
  }
}

TEST(SystemTime, PreciseTimeAgreesWithTheStandardClockAndResolvesBelowAMillisecond) {
  const auto standard = system_clock::now();
  const auto precise = precise_system_time();
  EXPECT_LT(abs(precise - standard), seconds(2));

  // A coarse clock (15.6 ms steps) would give the same value for many
  // readings in a row; the precise one moves between two of them.
  auto previous = precise_system_time();
  int changes = 0;
  for (int i = 0; i < 1000 && changes < 10; ++i) {
    const auto now = precise_system_time();
    EXPECT_GE(now, previous);
    if (now != previous) ++changes;
    previous = now;
  }
  EXPECT_GE(changes, 10);
}

}  // namespace
}  // namespace pirsel::platform::win
