#pragma once
// Movable global memory, the form in which clipboard data changes hands.
// Handles are the system's handle values.
#include <cstddef>
#include <cstdint>

namespace platform {

// GlobalLock: the memory's first byte, or nullptr when the handle cannot be
// locked. Every successful lock is paired with one UnlockGlobalMemory.
const uint8_t* LockGlobalMemory(uintptr_t handle);
// GlobalSize: the memory's size in bytes; 0 when the handle is not valid.
size_t GlobalMemorySize(uintptr_t handle);
void UnlockGlobalMemory(uintptr_t handle);
// GlobalFree: gives the memory back; the handle is dead afterwards.
void FreeGlobalMemory(uintptr_t handle);

}  // namespace platform
