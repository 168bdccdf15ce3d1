#pragma once
// The host's clock: a manual millisecond tick (GetTickCount64) that starts at
// 1,000,000 ms and moves only when a test moves it, and a 10 MHz performance
// counter that follows it; so log lines and cadences are deterministic.
#include <cstdint>

namespace dllhost {

uint64_t TickMs();
void SetTickMs(uint64_t ms);
void AdvanceTickMs(uint64_t ms);
constexpr uint64_t kPerformanceFrequency = 10000000;
uint64_t PerformanceCount();

}  // namespace dllhost
