#pragma once
// Threads and per-thread slots as the plug-in sees them. The DLL's runtime has
// no std::thread, and its thread_local allocates on first use, which an
// exception handler must never do; a slot of the system's own thread-local
// storage holds one word per thread and starts at zero on every thread.
#include <cstdint>

namespace platform {

constexpr uint32_t kNoTlsSlot = 0xFFFFFFFFu;

// A fresh slot, kNoTlsSlot when the system has none left.
uint32_t AllocateTlsSlot();
void FreeTlsSlot(uint32_t slot);
// The calling thread's word in the slot (0 until it sets one).
uintptr_t GetTlsValue(uint32_t slot);
void SetTlsValue(uint32_t slot, uintptr_t value);

uint32_t CurrentThreadId();

// Starts a thread running fn and lets go of it at once (its handle is closed);
// false when the thread could not be created.
bool StartDetachedThread(void (*fn)());

}  // namespace platform
