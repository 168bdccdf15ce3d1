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
bool StartDetachedThread(void (*fn)(void*), void* argument);

// A wake-up call from one thread to another (an auto-reset event on
// Windows): Wait returns once Set was called since the last Wait returned,
// at once when it already was; several Sets before one Wait count as one.
class WakeSignal {
 public:
  WakeSignal() = default;
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  // Made on first use rather than at load; false when the system has no
  // event to give. Set and Wait need it made.
  bool Create();
  bool Created() const { return handle_ != 0; }
  void Set();
  void Wait();

 private:
  uintptr_t handle_ = 0;
};

}  // namespace platform
