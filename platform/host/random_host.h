#pragma once
// Controls of the host's random source.
#include <cstdint>

namespace platform::host {

// While on, every FillSystemRandom fails, as a refused system call would.
void FailSystemRandom(bool on);
// While on, FillSystemRandom hands out bytes counting up from `first`
// (wrapping at 256) in place of the system's: a run whose nonces another
// host must draw the same.
void CountSystemRandom(bool on, uint8_t first = 0);

}  // namespace platform::host
