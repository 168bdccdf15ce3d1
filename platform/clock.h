#pragma once
#include <cstdint>

namespace platform {

// Milliseconds since the system started (GetTickCount64).
uint64_t TickCount64();
// The high-resolution counter and its frequency in counts per second.
uint64_t PerformanceCounter();
uint64_t PerformanceFrequency();
// Suspends the calling thread.
void SleepMs(uint32_t ms);

}  // namespace platform
