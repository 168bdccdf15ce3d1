#pragma once
// Heap allocations made through operator new while counting, for the checks
// that a warm driven frame allocates nothing. A program that uses these gets
// the counting operator new and delete of allocation_count.cpp in place of
// the library's.
#include <cstdint>

namespace testing_support {

// Starts counting from zero.
void StartCountingAllocations();
// Stops counting; the allocations since the start.
int64_t StopCountingAllocations();

}  // namespace testing_support
