// KERNEL32 threads and synchronisation: critical sections, semaphores,
// events, waits, threads (each with its own thread block in fs and the DLL
// notified of its start and end), Sleep and the TlsAlloc slots.
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "exports.h"
#include "handles.h"
#include "loader.h"
#include "thread_block.h"
#include "win32.h"

namespace dllhost {
namespace {

using namespace win;

// A critical section keeps a host recursive mutex behind its DebugInfo field;
// the other fields follow the documented meaning loosely (owner, recursion).
pthread_mutex_t* MutexOf(CriticalSection* cs) { return static_cast<pthread_mutex_t*>(cs->debugInfo); }

// The recursive mutex lives on the heap and is reached only through debugInfo, so the same thread
// may enter again.
void WINAPI InitializeCriticalSection(CriticalSection* cs) {
  auto* m = new pthread_mutex_t;
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(m, &a);
  pthread_mutexattr_destroy(&a);
  // The struct is zeroed after the mutex is built but before its pointer is stored, so the pointer
  // and lockCount are the only fields set.
  std::memset(cs, 0, sizeof(*cs));
  cs->debugInfo = m;
  cs->lockCount = -1;
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(CriticalSection* cs, DWORD spin) {
  InitializeCriticalSection(cs);
  cs->spinCount = spin;
  return TRUE_;
}

void WINAPI DeleteCriticalSection(CriticalSection* cs) {
  if (pthread_mutex_t* m = MutexOf(cs)) {
    pthread_mutex_destroy(m);
    delete m;
  }
  cs->debugInfo = nullptr;
}

void WINAPI EnterCriticalSection(CriticalSection* cs) {
  pthread_mutex_lock(MutexOf(cs));
  // The owner is the Windows thread id stored in the handle field; recursionCount counts nested
  // entries by that thread.
  cs->owningThread = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(CurrentThreadId()));
  ++cs->recursionCount;
}

BOOL WINAPI TryEnterCriticalSection(CriticalSection* cs) {
  // Nonzero means another thread holds the lock; the owner itself re-enters, since the mutex is
  // recursive.
  if (pthread_mutex_trylock(MutexOf(cs)) != 0) return FALSE_;
  cs->owningThread = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(CurrentThreadId()));
  ++cs->recursionCount;
  return TRUE_;
}

void WINAPI LeaveCriticalSection(CriticalSection* cs) {
  if (--cs->recursionCount == 0) cs->owningThread = nullptr;
  pthread_mutex_unlock(MutexOf(cs));
}

HANDLE NewSemaphore(LONG initial, LONG maximum) {
  // Requires maximum > 0 and 0 <= initial <= maximum. For example, initial 2 with maximum 1
  // returns null with ERROR_INVALID_PARAMETER.
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    SetLastErrorValue(kErrorInvalidParameter);
    return nullptr;
  }
  auto s = std::make_shared<SemaphoreObject>();
  s->count = initial;
  s->maximum = maximum;
  SetLastErrorValue(kErrorSuccess);
  return AddHandle(s);
}

// Named objects are not shared between processes here; a name is ignored.
HANDLE WINAPI CreateSemaphoreA(void*, LONG initial, LONG maximum, LPCSTR) { return NewSemaphore(initial, maximum); }
HANDLE WINAPI CreateSemaphoreW(void*, LONG initial, LONG maximum, LPCWSTR) { return NewSemaphore(initial, maximum); }

BOOL WINAPI ReleaseSemaphore(HANDLE h, LONG release, LONG* previous) {
  auto s = FindHandleOf<SemaphoreObject>(h);
  if (!s) {
    SetLastErrorValue(kErrorInvalidHandle);
    return FALSE_;
  }
  std::lock_guard<std::mutex> lock(WaitMutex());
  // Summed in 64 bits so the check itself cannot overflow. For example, count 5, maximum 10 and
  // release 6 gives 11, which fails with ERROR_TOO_MANY_POSTS and leaves the count unchanged.
  if (release <= 0 || s->count + int64_t(release) > s->maximum) {
    SetLastErrorValue(release <= 0 ? kErrorInvalidParameter : kErrorTooManyPosts);
    return FALSE_;
  }
  if (previous) *previous = s->count;
  s->count += release;
  // Every waiter wakes and retries TryAcquire under the lock.
  WaitCondition().notify_all();
  return TRUE_;
}

HANDLE NewEvent(BOOL manualReset, BOOL initialState) {
  auto e = std::make_shared<EventObject>();
  e->manualReset = manualReset != 0;
  e->signalled = initialState != 0;
  SetLastErrorValue(kErrorSuccess);
  return AddHandle(e);
}

HANDLE WINAPI CreateEventA(void*, BOOL manualReset, BOOL initialState, LPCSTR) { return NewEvent(manualReset, initialState); }
HANDLE WINAPI CreateEventW(void*, BOOL manualReset, BOOL initialState, LPCWSTR) { return NewEvent(manualReset, initialState); }

BOOL SetEventState(HANDLE h, bool on) {
  auto e = FindHandleOf<EventObject>(h);
  if (!e) {
    SetLastErrorValue(kErrorInvalidHandle);
    return FALSE_;
  }
  std::lock_guard<std::mutex> lock(WaitMutex());
  // Set unconditionally, so setting a set event or resetting a clear one only wakes waiters, who
  // test again.
  e->signalled = on;
  WaitCondition().notify_all();
  return TRUE_;
}

BOOL WINAPI SetEvent(HANDLE h) { return SetEventState(h, true); }
BOOL WINAPI ResetEvent(HANDLE h) { return SetEventState(h, false); }

// The threads the DLL started and, of those, the ones resting now: in Sleep
// (no object) or in a wait (the object waited for). Guarded by WaitMutex.
struct RestEntry {
  // Null while in Sleep; otherwise it is the object waited on, which WaitUntilDllThreadsRest
  // checks with Ready to tell a wait about to finish from one still blocked.
  const KernelObject* object;
};
// Counts threads created through CreateThread that have not finished: raised before pthread_create
// and lowered at the end of ThreadMain.
int g_liveThreads = 0;
// Set only in ThreadMain, so host threads that sleep or wait are never entered in Resting.
thread_local bool t_startedByDll = false;

// Never destroyed: the DLL's threads go on past the host's static
// destructors (a sleeping watchdog wakes up while the process exits).
std::vector<const RestEntry*>& Resting() {
  static auto* resting = new std::vector<const RestEntry*>();
  return *resting;
}

// Both with WaitMutex held.
void BeginRest(const RestEntry& entry) {
  // Entries point at locals in the resting thread's frame, so each BeginRest must be paired with
  // EndRest before that frame returns. The notify lets WaitUntilDllThreadsRest recount.
  if (!t_startedByDll) return;
  Resting().push_back(&entry);
  WaitCondition().notify_all();
}
void EndRest(const RestEntry& entry) {
  if (!t_startedByDll) return;
  Resting().erase(std::find(Resting().begin(), Resting().end(), &entry));
}

DWORD WINAPI WaitForSingleObject(HANDLE h, DWORD ms) {
  auto o = FindHandle(h);
  if (!o || !o->Waitable()) {
    SetLastErrorValue(kErrorInvalidHandle);
    return kWaitFailed;
  }
  std::unique_lock<std::mutex> lock(WaitMutex());
  auto ready = [&] { return o->TryAcquire(); };
  if (ready()) return kWaitObject0;
  const RestEntry rest{o.get()};
  BeginRest(rest);
  bool got = true;
  // The predicate form returns its last result, so an object acquired right at the deadline still
  // reports WAIT_OBJECT_0.
  if (ms == kInfinite)
    WaitCondition().wait(lock, ready);
  else
    got = WaitCondition().wait_for(lock, std::chrono::milliseconds(ms), ready);
  EndRest(rest);
  return got ? kWaitObject0 : kWaitTimeout;
}

BOOL WINAPI CloseHandle(HANDLE h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v == kCurrentProcessPseudoHandle || v == kCurrentThreadPseudoHandle) return TRUE_;
  // Dropping a thread handle does not stop the thread; its ThreadStart keeps the object alive so
  // ThreadMain can still record the exit.
  if (!RemoveHandle(h)) {
    SetLastErrorValue(kErrorInvalidHandle);
    return FALSE_;
  }
  return TRUE_;
}

using ThreadProc = DWORD(WINAPI*)(void*);

// Heap-allocated by CreateThread and deleted by ThreadMain when the thread ends, or by
// CreateThread if pthread_create fails. The object is shared with the handle table.
struct ThreadStart {
  ThreadProc proc;
  void* argument;
  std::shared_ptr<ThreadObject> object;
};

void* ThreadMain(void* p) {
  auto* start = static_cast<ThreadStart*>(p);
  t_startedByDll = true;
  // Order: thread block, then the id CreateThread waits for, then thread-attach to every loaded
  // image, the procedure, thread-detach, and last the exit state.
  EnterWindowsThread();
  {
    std::lock_guard<std::mutex> lock(WaitMutex());
    // CreateThread waits for a nonzero threadId, so CurrentThreadId must be nonzero once the
    // thread block exists.
    start->object->threadId = CurrentThreadId();
    WaitCondition().notify_all();
  }
  // NotifyThread runs each loaded image's TLS callbacks and entry point on this new thread before
  // the procedure.
  NotifyThread(kDllThreadAttach);
  DWORD code = start->proc(start->argument);
  NotifyThread(kDllThreadDetach);
  {
    std::lock_guard<std::mutex> lock(WaitMutex());
    start->object->exitCode = code;
    // The exit code and finished change together under the lock. The notify wakes waits on this
    // thread and WaitUntilDllThreadsRest, which now counts one thread fewer.
    start->object->finished = true;
    --g_liveThreads;
    WaitCondition().notify_all();
  }
  LeaveWindowsThread();
  delete start;
  return nullptr;
}

HANDLE WINAPI CreateThread(void*, SIZE_T stackSize, ThreadProc proc, void* argument, DWORD flags, DWORD* threadId) {
  constexpr DWORD kCreateSuspended = 0x4;
  if (!proc || (flags & kCreateSuspended)) {
    SetLastErrorValue(proc ? kErrorNotSupported : kErrorInvalidParameter);
    return nullptr;
  }
  auto object = std::make_shared<ThreadObject>();
  auto* start = new ThreadStart{proc, argument, object};
  {
    std::lock_guard<std::mutex> lock(WaitMutex());
    ++g_liveThreads;
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Requests below 64 KiB, including 0, get 1 MiB: 0 gives 0x100000, while 0x20000 stays 0x20000.
  pthread_attr_setstacksize(&attr, stackSize >= 0x10000 ? stackSize : 0x100000);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  int rc = pthread_create(&object->thread, &attr, &ThreadMain, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    {
      std::lock_guard<std::mutex> lock(WaitMutex());
      --g_liveThreads;
    }
    // Any pthread_create failure is reported as ERROR_NOT_ENOUGH_MEMORY after the live count is
    // restored.
    SetLastErrorValue(kErrorNotEnoughMemory);
    return nullptr;
  }
  {
    std::unique_lock<std::mutex> lock(WaitMutex());
    // Blocks until ThreadMain has published the id, so *threadId is the id of a started thread.
    WaitCondition().wait(lock, [&] { return object->threadId != 0; });
  }
  if (threadId) *threadId = object->threadId;
  return AddHandle(object);
}

BOOL WINAPI GetExitCodeThread(HANDLE h, DWORD* code) {
  auto t = FindHandleOf<ThreadObject>(h);
  if (!t || !code) {
    SetLastErrorValue(kErrorInvalidHandle);
    return FALSE_;
  }
  std::lock_guard<std::mutex> lock(WaitMutex());
  *code = t->exitCode;
  return TRUE_;
}

DWORD WINAPI GetCurrentThreadId() { return CurrentThreadId(); }
DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
HANDLE WINAPI GetCurrentThread() { return reinterpret_cast<HANDLE>(kCurrentThreadPseudoHandle); }
HANDLE WINAPI GetCurrentProcess() { return reinterpret_cast<HANDLE>(kCurrentProcessPseudoHandle); }

void WINAPI Sleep(DWORD ms) {
  // Sleep(0) only yields and is not registered as a rest.
  if (ms == 0) {
    sched_yield();
    return;
  }
  const RestEntry rest{nullptr};
  {
    std::lock_guard<std::mutex> lock(WaitMutex());
    BeginRest(rest);
  }
  // Milliseconds are split into seconds and nanoseconds: 1500 gives 1 s and 500000000 ns.
  struct timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // An interrupted nanosleep writes the time left into t, so the loop resumes with the remainder
  // instead of the full span.
  while (nanosleep(&t, &t) != 0) {
  }
  std::lock_guard<std::mutex> lock(WaitMutex());
  EndRest(rest);
}

DWORD WINAPI TlsAlloc() {
  DWORD i = AllocateTlsSlot();
  if (i == kTlsOutOfIndexes) SetLastErrorValue(kErrorNotEnoughMemory);
  return i;
}

BOOL WINAPI TlsFree(DWORD i) {
  if (!FreeTlsSlot(i)) {
    SetLastErrorValue(kErrorInvalidParameter);
    return FALSE_;
  }
  return TRUE_;
}

void* WINAPI TlsGetValue(DWORD i) {
  // Only the range is checked; an index never allocated is still read or written.
  if (i >= kTlsMinimumSlots) {
    SetLastErrorValue(kErrorInvalidParameter);
    return nullptr;
  }
  // Success clears the last error, so that a stored null is told apart.
  SetLastErrorValue(kErrorSuccess);
  // Slots are 4-byte words in the current thread block, so slot 3 is at kTebTlsSlots + 12.
  return reinterpret_cast<void*>(TebWord(kTebTlsSlots + 4 * i));
}

BOOL WINAPI TlsSetValue(DWORD i, void* value) {
  if (i >= kTlsMinimumSlots) {
    SetLastErrorValue(kErrorInvalidParameter);
    return FALSE_;
  }
  SetTebWord(kTebTlsSlots + 4 * i, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value)));
  return TRUE_;
}

// The fetch forms return the new value, as InterlockedIncrement and InterlockedDecrement do;
// exchange returns the old one.
LONG WINAPI InterlockedIncrement(volatile LONG* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG WINAPI InterlockedDecrement(volatile LONG* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG WINAPI InterlockedExchange(volatile LONG* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
LONG WINAPI InterlockedCompareExchange(volatile LONG* p, LONG v, LONG cmp) {
  // On failure the builtin writes the current value into cmp, so the original value is always
  // returned. With *p 5, cmp 5 and v 7, it stores 7 and returns 5; with *p 6, *p stays 6 and 6 is
  // returned.
  __atomic_compare_exchange_n(p, &cmp, v, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return cmp;
}

}  // namespace

// Waits up to 30 s until every live DLL thread is resting in a way that cannot end at once: in
// Sleep, or waiting on an object that is not Ready. With no live DLL threads it returns at once,
// since 0 >= 0. The predicate is rechecked on each notify, which BeginRest and thread exit both
// give.
void WaitUntilDllThreadsRest() {
  std::unique_lock<std::mutex> lock(WaitMutex());
  const auto rest = [] {
    int resting = 0;
    // A waiter whose object is Ready is about to continue, so it does not count as resting.
    for (const RestEntry* e : Resting())
      if (!e->object || !e->object->Ready()) ++resting;
    return resting >= g_liveThreads;
  };
  // A thread that never rests is a fault of the DLL; the run goes on and says so.
  if (!WaitCondition().wait_for(lock, std::chrono::seconds(30), rest))
    std::fprintf(stderr, "dllhost: a thread of the DLL did not come to rest within 30 s\n");
}

namespace {

ExportList kExports{
    {"KERNEL32.dll", "InitializeCriticalSection", reinterpret_cast<const void*>(&InitializeCriticalSection)},
    {"KERNEL32.dll", "InitializeCriticalSectionAndSpinCount",
     reinterpret_cast<const void*>(&InitializeCriticalSectionAndSpinCount)},
    {"KERNEL32.dll", "DeleteCriticalSection", reinterpret_cast<const void*>(&DeleteCriticalSection)},
    {"KERNEL32.dll", "EnterCriticalSection", reinterpret_cast<const void*>(&EnterCriticalSection)},
    {"KERNEL32.dll", "TryEnterCriticalSection", reinterpret_cast<const void*>(&TryEnterCriticalSection)},
    {"KERNEL32.dll", "LeaveCriticalSection", reinterpret_cast<const void*>(&LeaveCriticalSection)},
    {"KERNEL32.dll", "CreateSemaphoreA", reinterpret_cast<const void*>(&CreateSemaphoreA)},
    {"KERNEL32.dll", "CreateSemaphoreW", reinterpret_cast<const void*>(&CreateSemaphoreW)},
    {"KERNEL32.dll", "ReleaseSemaphore", reinterpret_cast<const void*>(&ReleaseSemaphore)},
    {"KERNEL32.dll", "CreateEventA", reinterpret_cast<const void*>(&CreateEventA)},
    {"KERNEL32.dll", "CreateEventW", reinterpret_cast<const void*>(&CreateEventW)},
    {"KERNEL32.dll", "SetEvent", reinterpret_cast<const void*>(&SetEvent)},
    {"KERNEL32.dll", "ResetEvent", reinterpret_cast<const void*>(&ResetEvent)},
    {"KERNEL32.dll", "WaitForSingleObject", reinterpret_cast<const void*>(&WaitForSingleObject)},
    {"KERNEL32.dll", "CloseHandle", reinterpret_cast<const void*>(&CloseHandle)},
    {"KERNEL32.dll", "CreateThread", reinterpret_cast<const void*>(&CreateThread)},
    {"KERNEL32.dll", "GetExitCodeThread", reinterpret_cast<const void*>(&GetExitCodeThread)},
    {"KERNEL32.dll", "GetCurrentThreadId", reinterpret_cast<const void*>(&GetCurrentThreadId)},
    {"KERNEL32.dll", "GetCurrentProcessId", reinterpret_cast<const void*>(&GetCurrentProcessId)},
    {"KERNEL32.dll", "GetCurrentThread", reinterpret_cast<const void*>(&GetCurrentThread)},
    {"KERNEL32.dll", "GetCurrentProcess", reinterpret_cast<const void*>(&GetCurrentProcess)},
    {"KERNEL32.dll", "Sleep", reinterpret_cast<const void*>(&Sleep)},
    {"KERNEL32.dll", "TlsAlloc", reinterpret_cast<const void*>(&TlsAlloc)},
    {"KERNEL32.dll", "TlsFree", reinterpret_cast<const void*>(&TlsFree)},
    {"KERNEL32.dll", "TlsGetValue", reinterpret_cast<const void*>(&TlsGetValue)},
    {"KERNEL32.dll", "TlsSetValue", reinterpret_cast<const void*>(&TlsSetValue)},
    {"KERNEL32.dll", "InterlockedIncrement", reinterpret_cast<const void*>(&InterlockedIncrement)},
    {"KERNEL32.dll", "InterlockedDecrement", reinterpret_cast<const void*>(&InterlockedDecrement)},
    {"KERNEL32.dll", "InterlockedExchange", reinterpret_cast<const void*>(&InterlockedExchange)},
    {"KERNEL32.dll", "InterlockedCompareExchange", reinterpret_cast<const void*>(&InterlockedCompareExchange)},
};

}  // namespace
}  // namespace dllhost
