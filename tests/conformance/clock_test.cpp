// The tick and the performance counter measure the same passing time.
#include <cstdint>

#include "platform/clock.h"
#include "tests/conformance/conformance.h"
#include "tests/conformance/world.h"

namespace {

TEST(ClockConformance, TickAndCounterFollowPassingTime) {
  const uint64_t frequency = platform::PerformanceFrequency();
  EXPECT_EQ(platform::PerformanceFrequency(), frequency);
  // At least a count per microsecond, which the beat clock's phase relies on.
  ASSERT_GE(frequency, 1000000u);

  // The outer pair of readings brackets the inner pair, so each clock's outer
  // interval holds the other's inner one, however the thread is scheduled.
  constexpr uint32_t kPause = 120;
  // The tick advances in steps of up to this many milliseconds on Windows.
  constexpr uint64_t kTickStep = 20;
  const uint64_t tick0 = platform::TickCount64();
  const uint64_t count0 = platform::PerformanceCounter();
  const uint64_t tickIn0 = platform::TickCount64();
  conformance::LetTimePass(kPause);
  const uint64_t tickIn1 = platform::TickCount64();
  const uint64_t count1 = platform::PerformanceCounter();
  const uint64_t tick1 = platform::TickCount64();

  ASSERT_GE(count1, count0);
  ASSERT_GE(tick1, tick0);
  const uint64_t countMs = (count1 - count0) * 1000 / frequency;
  EXPECT_GE(countMs + kTickStep, kPause);
  EXPECT_GE(tickIn1 - tickIn0 + kTickStep, kPause);
  EXPECT_GE(tick1 - tick0 + kTickStep, countMs);
  EXPECT_GE(countMs + kTickStep, tickIn1 - tickIn0);
  // Milliseconds since the system started, so never zero on a running one.
  EXPECT_GT(tick0, 0u);
}

}  // namespace
