#pragma once
// Heap allocations counted while counting is on: a binary that uses these
// gets a replacement of the global operator new that counts (and only that
// binary: the replacement lives beside these functions).
#include <cstdint>

namespace testing_support {

void StartCountingAllocations();
// The allocations since the start, counting off.
int64_t StopCountingAllocations();

}  // namespace testing_support
