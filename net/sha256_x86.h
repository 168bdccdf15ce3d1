#pragma once
// The SHA-256 compression over the x86 SHA extensions, and the processor test
// that decides whether it may run. Built for every target: where the
// instructions cannot exist the test answers false and nothing calls it.
#include <cstddef>
#include <cstdint>

namespace net {

// CPUID reports SHA, SSSE3 and SSE4.1 (each call asks again).
bool ProcessorHasShaExtensions();
// Folds `count` 64-byte blocks into the state; only where the test passed.
void Sha256BlocksShaExtensions(uint32_t state[8], const uint8_t* blocks, size_t count);

}  // namespace net
