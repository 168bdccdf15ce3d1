#include "platform/host/host_platform.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/module.h"

namespace platform {
namespace {

struct Region {
  uintptr_t end;  // exclusive
  uint32_t state;
  uint32_t protect;
  uintptr_t allocationBase;
};

struct HostState {
  std::mutex lock;
  std::map<uintptr_t, Region> regions;  // keyed by start, non-overlapping
  std::vector<uintptr_t> failAt;
  long long failCountdown = -1;  // protection changes left before one fails; -1: none
  std::vector<host::ProtectCall> calls;
  size_t flushes = 0;
  // Read without the lock: every resolved game address asks for it.
  std::atomic<uintptr_t> gameBase{0x400000};
  std::string modulePath = "/tmp/Quorlatine.asi";
  std::string gamePath;
};

HostState& State() {
  static HostState* s = new HostState();  // never destroyed: threads may outlive statics
  return *s;
}

std::atomic<uint64_t> g_tickUs{1000000ull * 1000ull};
// Every region query made: on Windows each one is a system call, so the
// benchmarks and tests count them.
std::atomic<uint64_t> g_memoryQueries{0};
std::atomic<bool> g_realSleep{false};

constexpr uint64_t kAddressSpaceEnd = 0xFFFF0000ull;

uintptr_t PageDown(uintptr_t a) { return a & ~(kPageSize - 1); }
uintptr_t PageUp(uintptr_t a) { return (a + kPageSize - 1) & ~(kPageSize - 1); }

// Cuts every region so that no region straddles a or b, then removes [a, b).
void Carve(HostState& s, uintptr_t a, uintptr_t b) {
  std::vector<std::pair<uintptr_t, Region>> keep;
  for (auto it = s.regions.begin(); it != s.regions.end();) {
    uintptr_t start = it->first;
    Region r = it->second;
    if (r.end <= a || start >= b) {
      ++it;
      continue;
    }
    it = s.regions.erase(it);
    if (start < a) keep.push_back({start, Region{a, r.state, r.protect, r.allocationBase}});
    if (r.end > b) keep.push_back({b, Region{r.end, r.state, r.protect, r.allocationBase}});
  }
  for (auto& k : keep) s.regions[k.first] = k.second;
}

}  // namespace

bool QueryMemory(uintptr_t address, MemoryRegionInfo& out) {
  // The stand-in is a 32-bit process: nothing from its last 64 KB on is its
  // own, and the system answers nothing about it.
  g_memoryQueries.fetch_add(1, std::memory_order_relaxed);
  if (uint64_t{address} >= kAddressSpaceEnd) return false;
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  uintptr_t page = PageDown(address);
  out.base = page;
  auto it = s.regions.upper_bound(page);
  if (it != s.regions.begin()) {
    auto prev = std::prev(it);
    if (prev->second.end > page) {
      // Merge following regions with equal attributes, as the real query does.
      uintptr_t end = prev->second.end;
      uint32_t st = prev->second.state, pr = prev->second.protect;
      const uintptr_t allocation = prev->second.allocationBase;
      // The allocation base is the queried page's: declared regions were
      // never split by allocation here, and callers size their reads by the
      // merged run.
      for (auto n = it; n != s.regions.end() && n->first == end && n->second.state == st &&
                        n->second.protect == pr;
           ++n)
        end = n->second.end;
      out.size = end - page;
      out.state = st;
      out.protect = st == kMemCommit ? pr : 0;
      out.allocationBase = st == kMemFree ? 0 : allocation;
      return true;
    }
  }
  // Free memory runs up to the next declared region.
  uintptr_t end = it == s.regions.end() ? uintptr_t(kAddressSpaceEnd) : it->first;
  if (end <= page) end = page + kPageSize;
  out.size = end - page;
  out.state = kMemFree;
  out.protect = kPageNoAccess;
  out.allocationBase = 0;
  return true;
}

static std::atomic<host::ProtectObserver> g_protectObserver{nullptr};

static bool ProtectMemoryLocked(uintptr_t address, size_t length, uint32_t newProtect, uint32_t& oldProtect) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  uintptr_t a = PageDown(address), b = PageUp(address + (length ? length : 1));
  bool ok = true;
  for (uintptr_t f : s.failAt)
    if (f >= a && f < b) ok = false;
  if (s.failCountdown >= 0 && s.failCountdown-- == 0) ok = false;
  // Every touched page must be committed.
  uintptr_t p = a;
  uint32_t first = 0;
  // The pieces keep the allocation each belongs to.
  std::vector<std::pair<uintptr_t, Region>> pieces;
  while (ok && p < b) {
    auto it = s.regions.upper_bound(p);
    if (it == s.regions.begin()) {
      ok = false;
      break;
    }
    auto prev = std::prev(it);
    if (prev->second.end <= p || prev->second.state != kMemCommit) {
      ok = false;
      break;
    }
    if (p == a) first = prev->second.protect;
    const uintptr_t end = std::min(prev->second.end, b);
    pieces.push_back({p, Region{end, kMemCommit, newProtect, prev->second.allocationBase}});
    p = prev->second.end;
  }
  s.calls.push_back({address, length, newProtect, ok});
  if (!ok) return false;
  oldProtect = first;
  Carve(s, a, b);
  for (const auto& piece : pieces) s.regions[piece.first] = piece.second;
  return true;
}

bool ProtectMemory(uintptr_t address, size_t length, uint32_t newProtect, uint32_t& oldProtect) {
  const bool ok = ProtectMemoryLocked(address, length, newProtect, oldProtect);
  // Outside the lock: the observer may call anything, memory queries included.
  if (const host::ProtectObserver observer = g_protectObserver.load()) observer({address, length, newProtect, ok});
  return ok;
}

void FlushInstructionCache() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  ++s.flushes;
}

uint64_t TickCount64() { return g_tickUs.load() / 1000; }
uint64_t PerformanceCounter() { return g_tickUs.load() * 10; }
uint64_t PerformanceFrequency() { return 10000000ull; }
void SleepMs(uint32_t ms) {
  if (g_realSleep.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uintptr_t GameModuleBase() { return State().gameBase.load(std::memory_order_relaxed); }

namespace {

std::string ModulePathAsSet() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.modulePath;
}

}  // namespace

std::string OwnModulePath() {
  // As the narrow call answers under a code page without the folder's
  // characters: each of them becomes '?'.
  std::string narrow;
  for (wchar_t c : WideFromUtf8(ModulePathAsSet())) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return narrow;
}

std::wstring OwnModulePathWide() { return WideFromUtf8(ModulePathAsSet()); }

std::wstring GameExecutablePathWide() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return WideFromUtf8(s.gamePath);
}

void host::SetGameExecutablePath(const std::string& path) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.gamePath = path;
}

void* AllocateExecutable(size_t size) {
  const size_t length = PageUp(size ? size : 1);
  void* m = mmap(nullptr, length, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  host::SetRegion(reinterpret_cast<uintptr_t>(m), length, kMemCommit, kPageExecuteReadWrite);
  return m;
}

namespace host {

void SetRegion(uintptr_t base, size_t size, uint32_t state, uint32_t protect, uintptr_t allocationBase) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  uintptr_t a = PageDown(base), b = PageUp(base + size);
  // Pages committed or re-protected inside an earlier allocation stay part
  // of it, as a commit inside a reservation does.
  uintptr_t allocation = allocationBase;
  if (allocation == 0) {
    allocation = a;
    auto it = s.regions.upper_bound(a);
    if (it != s.regions.begin()) {
      auto prev = std::prev(it);
      if (prev->second.end > a && prev->second.state != kMemFree) allocation = prev->second.allocationBase;
    }
  }
  Carve(s, a, b);
  s.regions[a] = Region{b, state, protect, allocation};
}

void ClearRegion(uintptr_t base, size_t size) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  Carve(s, PageDown(base), PageUp(base + size));
}

void ClearAllRegions() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.regions.clear();
}

void FailProtectionAt(uintptr_t address) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.failAt.push_back(address);
}

void ClearProtectionFailures() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.failAt.clear();
  s.failCountdown = -1;
}

void FailProtectionChangeAfter(size_t n) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.failCountdown = static_cast<long long>(n);
}

const std::vector<ProtectCall>& ProtectCalls() { return State().calls; }
void ClearProtectCalls() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.calls.clear();
}
void SetProtectObserver(ProtectObserver observer) { g_protectObserver.store(observer); }
uint64_t MemoryQueryCount() { return g_memoryQueries.load(std::memory_order_relaxed); }

size_t FlushCount() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.flushes;
}

void SetTickMs(uint64_t ms) { g_tickUs.store(ms * 1000); }
void AdvanceTickMs(uint64_t ms) { g_tickUs.fetch_add(ms * 1000); }
void AdvanceTickUs(uint64_t us) { g_tickUs.fetch_add(us); }
void SetRealSleep(bool on) { g_realSleep.store(on); }

void SetGameModuleBase(uintptr_t base) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.gameBase = base;
}

void SetOwnModulePath(const std::string& path) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.modulePath = path;
}

}  // namespace host
}  // namespace platform
