/*
 * Stands in for the diagnostics services on the host. One never-destroyed state, guarded by a
 * single mutex, holds the module list, the vectored exception handler chain, the recorded thread
 * starts and the game window. The host:: controls set what the platform calls then answer, and
 * thread starts are recorded rather than run. File appends go to POSIX descriptors, and
 * thread-local storage is a fixed per-thread array whose slot numbers are claimed through shared
 * atomic flags.
 */
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/host/held_files.h"
#include "platform/host/host_diagnostics.h"
#include "platform/threads.h"

namespace platform {
namespace {

struct Module {
  uintptr_t base;
  size_t size;
  std::string path;
};

// Each fails flag makes the matching platform call refuse until a host control clears it.
struct DiagState {
  std::mutex lock;
  std::vector<Module> modules;
  bool snapshotFails = false;
  uintptr_t ownBase = 0x10000000;
  std::deque<ExceptionCallback> chain;
  std::vector<void (*)()> threads;
  std::vector<host::StartedThread> threadsWithArgument;
  bool threadFails = false;
  uintptr_t window = 0;
  bool minimized = false;
  bool background = false;
};

DiagState& Diag() {
  static DiagState* s = new DiagState();  // never destroyed: handlers may run late
  return *s;
}

// Host thread-local storage: a fixed array of words per thread.
constexpr uint32_t kHostTlsSlots = 64;
// Each thread has its own 64 words, starting at 0, while g_slotUsed marks which slot numbers are
// claimed process-wide.
thread_local uintptr_t t_slots[kHostTlsSlots] = {};
std::atomic<uint32_t> g_slotUsed[kHostTlsSlots] = {};

}  // namespace

bool AddVectoredExceptionHandler(bool first, ExceptionCallback callback) {
  auto& s = Diag();
  std::lock_guard<std::mutex> g(s.lock);
  if (first)
    s.chain.push_front(callback);
  else
    s.chain.push_back(callback);
  return true;
}

bool FindModuleOf(uintptr_t address, uintptr_t& base, char* path, size_t capacity) {
  auto& s = Diag();
  std::lock_guard<std::mutex> g(s.lock);
  for (const auto& m : s.modules) {
    // address - m.base < m.size tests the half-open range [base, base + size) without computing
    // base + size. With capacity 4 and path "/lib/a.so", "/li" and a terminator are copied;
    // capacity 0 leaves path untouched, which lets IsImageMemory pass nullptr.
    if (address >= m.base && address - m.base < m.size) {
      base = m.base;
      if (capacity > 0) {
        size_t n = std::min(capacity - 1, m.path.size());
        std::memcpy(path, m.path.data(), n);
        path[n] = '\0';
      }
      return true;
    }
  }
  return false;
}

bool IsImageMemory(uintptr_t address) {
  uintptr_t base = 0;
  return FindModuleOf(address, base, nullptr, 0);
}

uintptr_t OwnImageBase() {
  auto& s = Diag();
  std::lock_guard<std::mutex> g(s.lock);
  return s.ownBase;
}

bool ForEachLoadedModule(void (*taken)(void* context), ModuleVisitor visit, void* context) {
  // The list is copied under the lock and visited outside it, so visit may call FindModuleOf
  // without deadlocking on the non-recursive mutex. When the snapshot fails, taken is not called
  // at all.
  std::vector<Module> copy;
  {
    auto& s = Diag();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.snapshotFails) return false;
    copy = s.modules;
  }
  taken(context);
  for (const auto& m : copy) visit(context, m.base, m.path.c_str());
  return true;
}

namespace {

// The host's file names are UTF-8. The stand-in converts with an allocation,
// which only the Windows implementation has to avoid.
int OpenForAppend(const wchar_t* path) {
  return ::open(Utf8FromWide(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

}  // namespace

bool AppendToFileRaw(const wchar_t* path, const void* data, size_t n) {
  int fd = OpenForAppend(path);
  if (fd < 0) return false;
  // A single write call is made, so a short write counts as failure; with n == 0 the file is still
  // created.
  bool ok = n == 0 || ::write(fd, data, n) == static_cast<ssize_t>(n);
  ::close(fd);
  return ok;
}

FileHandle OpenSharedAppendFile(const wchar_t* path) {
  int fd = OpenForAppend(path);
  if (fd < 0) return kInvalidFile;
  // Held so that a replace of this path is refused while the file stays open.
  host::HoldFile(fd);
  return static_cast<FileHandle>(fd);
}

bool WriteAndFlush(FileHandle file, const void* data, size_t n) {
  if (file == kInvalidFile) return false;
  return n == 0 || ::write(static_cast<int>(file), data, n) == static_cast<ssize_t>(n);
}

WindowFacts ProbeGameWindow(uint32_t gameThreadId, uintptr_t& window) {
  auto& s = Diag();
  std::lock_guard<std::mutex> g(s.lock);
  // window is the caller's cached handle. It is kept while it matches the set window; otherwise it
  // is cleared and found again only when gameThreadId is nonzero. Example: cached 5, set 7 and
  // thread 0 give window 0 and known false.
  if (window == 0 || window != s.window) {
    window = 0;
    if (gameThreadId != 0) window = s.window;
  }
  WindowFacts f;
  f.known = window != 0;
  if (f.known) {
    f.minimized = s.minimized;
    f.background = s.background;
  }
  return f;
}

uint32_t AllocateTlsSlot() {
  for (uint32_t i = 0; i < kHostTlsSlots; ++i) {
    uint32_t expected = 0;
    // Claims the lowest free slot by flipping its flag from 0 to 1, so two threads never get the
    // same slot.
    if (g_slotUsed[i].compare_exchange_strong(expected, 1)) return i;
  }
  return kNoTlsSlot;
}

void FreeTlsSlot(uint32_t slot) {
  if (slot < kHostTlsSlots) g_slotUsed[slot].store(0);
}

uintptr_t GetTlsValue(uint32_t slot) { return slot < kHostTlsSlots ? t_slots[slot] : 0; }
void SetTlsValue(uint32_t slot, uintptr_t value) {
  if (slot < kHostTlsSlots) t_slots[slot] = value;
}

uint32_t CurrentThreadId() {
  // Asked on every readable test of a frame scope: one system call a thread.
  thread_local const uint32_t id = static_cast<uint32_t>(::syscall(SYS_gettid));
  return id;
}

bool StartDetachedThread(void (*fn)()) {
  auto& s = Diag();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.threadFails) return false;
  s.threads.push_back(fn);
  return true;
}

bool StartDetachedThread(void (*fn)(void*), void* argument) {
  auto& s = Diag();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.threadFails) return false;
  s.threadsWithArgument.push_back({fn, argument});
  return true;
}

namespace host {

void AddModule(uintptr_t base, size_t size, const std::string& path) {
  auto& s = Diag();
  std::lock_guard<std::mutex> g(s.lock);
  s.modules.push_back(Module{base, size, path});
}

void ClearModules() {
  auto& s = Diag();
  std::lock_guard<std::mutex> g(s.lock);
  s.modules.clear();
  s.snapshotFails = false;
}

void SetModuleSnapshotFails(bool fails) {
  auto& s = Diag();
  std::lock_guard<std::mutex> g(s.lock);
  s.snapshotFails = fails;
}

void SetOwnImageBase(uintptr_t base) {
  auto& s = Diag();
  std::lock_guard<std::mutex> g(s.lock);
  s.ownBase = base;
}

void CloseKeptFile(FileHandle file) {
  if (file == kInvalidFile) return;
  // Released before closing: once the descriptor is closed, its number may be reused and held by
  // another open, whose entry ReleaseFile would then erase.
  ReleaseFile(static_cast<int>(file));
  ::close(static_cast<int>(file));
}

std::vector<ExceptionCallback> ExceptionHandlerChain() {
  auto& s = Diag();
  std::lock_guard<std::mutex> g(s.lock);
  // A copy, so RaiseException calls handlers without the lock and a handler may add or clear
  // handlers.
  return std::vector<ExceptionCallback>(s.chain.begin(), s.chain.end());
}

void RaiseException(const ExceptionFacts& facts) {
  for (ExceptionCallback cb : ExceptionHandlerChain()) cb(facts);
}

void ClearExceptionHandlers() {
  auto& s = Diag();
  std::lock_guard<std::mutex> g(s.lock);
  s.chain.clear();
}

const std::vector<void (*)()>& StartedThreads() { return Diag().threads; }
const std::vector<StartedThread>& StartedThreadsWithArgument() { return Diag().threadsWithArgument; }

void ClearStartedThreads() {
  auto& s = Diag();
  std::lock_guard<std::mutex> g(s.lock);
  s.threads.clear();
  s.threadsWithArgument.clear();
  // Also clears threadFails, as ClearModules clears snapshotFails.
  s.threadFails = false;
}

void SetThreadStartFails(bool fails) {
  auto& s = Diag();
  std::lock_guard<std::mutex> g(s.lock);
  s.threadFails = fails;
}

void SetGameWindow(uintptr_t window, bool minimized, bool background) {
  auto& s = Diag();
  std::lock_guard<std::mutex> g(s.lock);
  s.window = window;
  s.minimized = minimized;
  s.background = background;
}

}  // namespace host
}  // namespace platform
