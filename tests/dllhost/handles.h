#pragma once
// Kernel objects behind the HANDLE values the stand-ins give out: files,
// threads, semaphores, events and module snapshots.
#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "modules.h"
#include "win32.h"

namespace dllhost {

struct KernelObject {
  virtual ~KernelObject() = default;
  // Waitable objects: signalled now (and consumed, for a semaphore).
  virtual bool TryAcquire() { return false; }
  virtual bool Waitable() const { return false; }
  // Signalled now, without consuming it.
  virtual bool Ready() const { return false; }
};

struct FileObject : KernelObject {
  int fd = -1;
  std::string hostPath;
  ~FileObject() override;
};

struct SnapshotObject : KernelObject {
  std::vector<ModuleRecord> modules;
  size_t next = 0;
};

// The one lock and condition that every wait in the host sleeps on: waits are
// rare and short in tests, so one wake-up for all is simple and correct.
std::mutex& WaitMutex();
std::condition_variable& WaitCondition();

struct ThreadObject : KernelObject {
  pthread_t thread{};
  uint32_t threadId = 0;
  bool finished = false;  // guarded by WaitMutex
  uint32_t exitCode = 259;  // STILL_ACTIVE
  bool TryAcquire() override { return finished; }
  bool Waitable() const override { return true; }
  bool Ready() const override { return finished; }
};

struct SemaphoreObject : KernelObject {
  int32_t count = 0;  // guarded by WaitMutex
  int32_t maximum = 0;
  bool TryAcquire() override {
    if (count <= 0) return false;
    --count;
    return true;
  }
  bool Waitable() const override { return true; }
  bool Ready() const override { return count > 0; }
};

struct EventObject : KernelObject {
  bool manualReset = false;
  bool signalled = false;  // guarded by WaitMutex
  bool TryAcquire() override {
    if (!signalled) return false;
    if (!manualReset) signalled = false;
    return true;
  }
  bool Waitable() const override { return true; }
  bool Ready() const override { return signalled; }
};

win::HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandle(win::HANDLE h);
template <class T>
std::shared_ptr<T> FindHandleOf(win::HANDLE h) {
  return std::dynamic_pointer_cast<T>(FindHandle(h));
}
bool RemoveHandle(win::HANDLE h);

// Waits until every thread the DLL started rests: sleeps, or waits for an
// object that is not signalled. A frame ends here, so that what the DLL's
// threads were handed during the frame (the status file writer's texts) is
// done when the host looks, as the simulator's frame end does it.
void WaitUntilDllThreadsRest();
size_t OpenHandleCount();

constexpr uintptr_t kCurrentProcessPseudoHandle = ~uintptr_t{0};      // -1
constexpr uintptr_t kCurrentThreadPseudoHandle = ~uintptr_t{0} - 1;   // -2

}  // namespace dllhost
