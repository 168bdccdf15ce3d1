/*
 * Wraps thread-local slots, detached threads and an auto-reset event. The slot accessors leave the
 * thread's last error as it was. The detached-thread starters close their handle at once, so the
 * thread cannot be waited on. WakeSignal creates its event only on Create, and Set and Wait do
 * nothing before that.
 */
#include <windows.h>

#include "platform/threads.h"

namespace platform {

uint32_t AllocateTlsSlot() {
  DWORD slot = TlsAlloc();
  // A full slot table maps to kNoTlsSlot, so callers test against one value.
  return slot == TLS_OUT_OF_INDEXES ? kNoTlsSlot : static_cast<uint32_t>(slot);
}

void FreeTlsSlot(uint32_t slot) {
  if (slot != kNoTlsSlot) TlsFree(slot);
}

// TlsGetValue resets the thread's last error; the game's code around a hook
// must find it as it left it.
uintptr_t GetTlsValue(uint32_t slot) {
  DWORD saved = GetLastError();
  uintptr_t v = reinterpret_cast<uintptr_t>(TlsGetValue(slot));
  SetLastError(saved);
  return v;
}

void SetTlsValue(uint32_t slot, uintptr_t value) {
  DWORD saved = GetLastError();
  TlsSetValue(slot, reinterpret_cast<LPVOID>(value));
  SetLastError(saved);
}

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

namespace {
DWORD WINAPI RunThread(LPVOID fn) {
  reinterpret_cast<void (*)()>(fn)();
  return 0;
}
}  // namespace

bool StartDetachedThread(void (*fn)()) {
  HANDLE h = CreateThread(nullptr, 0, RunThread, reinterpret_cast<LPVOID>(fn), 0, nullptr);
  if (h == nullptr) return false;
  CloseHandle(h);
  return true;
}

namespace {
struct ThreadStart {
  void (*fn)(void*);
  void* argument;
};
DWORD WINAPI RunThreadWithArgument(LPVOID p) {
  // The start record is copied and freed before the call, so it is released even if fn never
  // returns.
  const ThreadStart start = *static_cast<ThreadStart*>(p);
  delete static_cast<ThreadStart*>(p);
  start.fn(start.argument);
  return 0;
}
}  // namespace

bool StartDetachedThread(void (*fn)(void*), void* argument) {
  // The record is on the heap because the new thread outlives this call. The thread frees it, or
  // this function does when the thread never starts.
  auto* start = new ThreadStart{fn, argument};
  HANDLE h = CreateThread(nullptr, 0, RunThreadWithArgument, start, 0, nullptr);
  if (h == nullptr) {
    delete start;
    return false;
  }
  CloseHandle(h);
  return true;
}

WakeSignal::~WakeSignal() {
  if (handle_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool WakeSignal::Create() {
  if (handle_) return true;
  // The event resets itself and starts unset. Each Set wakes one Wait and is then cleared, and a
  // Set with no waiter stays pending until the next Wait.
  HANDLE h = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  handle_ = reinterpret_cast<uintptr_t>(h);
  // On failure handle_ stays 0, so a later Create tries again.
  return h != nullptr;
}

void WakeSignal::Set() {
  if (handle_) SetEvent(reinterpret_cast<HANDLE>(handle_));
}
void WakeSignal::Wait() {
  // Waits with no timeout; without a created event it returns at once.
  if (handle_) WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), INFINITE);
}

}  // namespace platform
