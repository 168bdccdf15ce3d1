#pragma once
// The host's clock: a manual clock in microseconds, like the simulator's,
// that starts at 1,000,000 ms and moves only when a test moves it; the tick
// (GetTickCount64) is its whole milliseconds and the 10 MHz performance
// counter follows it, so log lines and cadences are deterministic.
#include <cstdint>

namespace dllhost {

uint64_t TickMs();
void SetTickMs(uint64_t ms);
void AdvanceTickMs(uint64_t ms);
void AdvanceTickUs(uint64_t us);
constexpr uint64_t kPerformanceFrequency = 10000000;
uint64_t PerformanceCount();

}  // namespace dllhost
