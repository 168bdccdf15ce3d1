/*
 * Backs WakeSignal with a heap HostSignal whose address is held in handle_. Set raises a flag and
 * wakes one waiter; Wait blocks until the flag is up and then lowers it. A Set made before Wait is
 * therefore kept, but several Sets made before one Wait count as one.
 */
#include <condition_variable>
#include <mutex>

#include "platform/threads.h"

namespace platform {
namespace {

struct HostSignal {
  std::mutex lock;
  std::condition_variable changed;
  bool set = false;
};

HostSignal& Of(uintptr_t handle) { return *reinterpret_cast<HostSignal*>(handle); }

}  // namespace

WakeSignal::~WakeSignal() { delete reinterpret_cast<HostSignal*>(handle_); }

bool WakeSignal::Create() {
  // A second Create keeps the existing signal.
  if (!handle_) handle_ = reinterpret_cast<uintptr_t>(new HostSignal());
  return true;
}

void WakeSignal::Set() {
  // Before Create, Set and Wait do nothing.
  if (!handle_) return;
  HostSignal& s = Of(handle_);
  std::lock_guard<std::mutex> g(s.lock);
  s.set = true;
  s.changed.notify_one();
}

void WakeSignal::Wait() {
  if (!handle_) return;
  HostSignal& s = Of(handle_);
  std::unique_lock<std::mutex> g(s.lock);
  // The predicate makes a spurious wakeup wait again.
  s.changed.wait(g, [&] { return s.set; });
  s.set = false;
}

}  // namespace platform
