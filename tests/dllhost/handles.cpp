#include "handles.h"

#include <unistd.h>

#include <map>

namespace dllhost {
namespace {

std::mutex g_mutex;
std::map<uintptr_t, std::shared_ptr<KernelObject>> g_handles;
uintptr_t g_next = 0x100;

}  // namespace

FileObject::~FileObject() {
  if (fd >= 0) close(fd);
}

// Never destroyed: a thread of the DLL may still wait on them (the status
// file writer between texts) or reach them (a waking watchdog) while the
// process exits, and a condition destroyed under a waiter never returns.
std::mutex& WaitMutex() {
  static auto* m = new std::mutex();
  return *m;
}

std::condition_variable& WaitCondition() {
  static auto* c = new std::condition_variable();
  return *c;
}

win::HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  std::lock_guard<std::mutex> lock(g_mutex);
  uintptr_t h = g_next;
  g_next += 4;
  g_handles[h] = std::move(object);
  return reinterpret_cast<win::HANDLE>(h);
}

std::shared_ptr<KernelObject> FindHandle(win::HANDLE h) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_handles.find(reinterpret_cast<uintptr_t>(h));
  return it == g_handles.end() ? nullptr : it->second;
}

bool RemoveHandle(win::HANDLE h) {
  std::shared_ptr<KernelObject> keep;  // destroyed outside the lock
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_handles.find(reinterpret_cast<uintptr_t>(h));
  if (it == g_handles.end()) return false;
  keep = std::move(it->second);
  g_handles.erase(it);
  return true;
}

size_t OpenHandleCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_handles.size();
}

}  // namespace dllhost
