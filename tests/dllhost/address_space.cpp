/*
 * Keeps a table of Windows-style page states for the low 32-bit address range and mirrors each
 * change into real Linux protections with mmap, mprotect and madvise. Pages the table does not
 * hold are answered from /proc/self/maps. Every entry point takes one recursive mutex, so
 * AllocateRegion can call DeclareRegion while it holds the lock. Each table change bumps
 * g_changes, which invalidates the run-end cache that QueryRegion uses. Tests can force protection
 * failures, read a log of every ChangeProtection call, and mark trap pages that are never left
 * executable.
 */
#include "address_space.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>

namespace dllhost {
namespace {

// The defaults describe a free page. Equality lets QueryRegion join neighbouring pages with
// identical state into one region.
struct PageState {
  uint32_t state = win::kMemFree;
  uint32_t protect = 0;
  uint32_t allocationBase = 0;
  uint32_t allocationProtect = 0;
  uint32_t type = 0;
  bool operator==(const PageState&) const = default;
};

std::recursive_mutex g_mutex;
std::map<uint32_t, PageState> g_pages;  // page address -> state
// ChangeProtection fails with access denied when any of these addresses lies inside its page
// range; entries stay until ClearProtectionFailures.
std::vector<uint32_t> g_failAt;
std::vector<ProtectRecord> g_protectLog;
std::vector<uint32_t> g_trapPages;
// Read and bumped only with atomic builtins, outside the mutex.
uint32_t g_flushes = 0;
// Moves on with every change of the page table.
uint64_t g_changes = 0;

// Where the run of equal declared pages from a page ends, remembered until
// the page table changes: a large region (a scenario's 64 MB scene) would
// otherwise be walked page by page on every query.
struct RunEnd {
  uint32_t first = 0, end = 0;
  // Starts at all ones so an unused slot never matches the current change count.
  uint64_t changes = ~uint64_t{0};
};
// Eight slots, overwritten round-robin.
RunEnd g_runEnds[8];
size_t g_nextRunEnd = 0;

// The highest user address of a 32-bit process without large-address awareness.
constexpr uint32_t kUserEnd = 0x80000000u;

// Masking down to the page start works only because kPage is a power of two.
uint32_t PageOf(uint32_t a) { return a & ~(kPage - 1); }

// Reads the rwx columns of a maps line; for example "r-x" gives execute-read. Windows has no
// write-only value, so "-w-" becomes read-write.
uint32_t WinProtectionOf(const char* perms) {
  bool r = perms[0] == 'r', w = perms[1] == 'w', x = perms[2] == 'x';
  if (x) return w ? win::kPageExecuteReadWrite : r ? win::kPageExecuteRead : win::kPageExecute;
  if (w) return win::kPageReadWrite;
  if (r) return win::kPageReadOnly;
  return win::kPageNoAccess;
}

// One line of /proc/self/maps that holds the address, or the start of the
// next mapping above it.
struct MapsAnswer {
  bool mapped = false;
  uint32_t start = 0, end = 0;  // the mapping, or the free gap
  uint32_t protect = 0;
  bool image = false;
};

// Lines are in ascending address order. The scan returns the mapping that holds the address, or
// the gap from the previous mapping's end to the next one's start. If the file cannot be opened,
// the whole user range is reported as one free gap.
MapsAnswer AskMaps(uint32_t address) {
  MapsAnswer a;
  a.start = 0;
  a.end = kUserEnd;
  FILE* f = std::fopen("/proc/self/maps", "r");
  if (!f) return a;
  char line[512];
  uint32_t gapStart = 0;
  while (std::fgets(line, sizeof(line), f)) {
    unsigned long long lo = 0, hi = 0;
    char perms[8] = {};
    unsigned long long offset = 0;
    char dev[16] = {};
    unsigned long long inode = 0;
    // Lines with fewer than three fields are skipped. A nonzero inode, read only when all six
    // fields parse, marks a file-backed mapping reported as an image.
    int n = std::sscanf(line, "%llx-%llx %7s %llx %15s %llu", &lo, &hi, perms, &offset, dev, &inode);
    if (n < 3) continue;
    // Since the lines are sorted, a mapping starting above 4 GB ends the scan; the next line
    // clamps a mapping that crosses 4 GB to end there.
    if (lo > 0xFFFFFFFFull) break;
    if (hi > 0x100000000ull) hi = 0x100000000ull;
    if (address < lo) {
      a.start = gapStart;
      a.end = static_cast<uint32_t>(lo);
      std::fclose(f);
      return a;
    }
    if (address < hi) {
      a.mapped = true;
      a.start = static_cast<uint32_t>(lo);
      a.end = static_cast<uint32_t>(hi - 1) + 1;
      a.protect = WinProtectionOf(perms);
      a.image = n >= 6 && inode != 0;
      std::fclose(f);
      return a;
    }
    // The next gap begins where this mapping ends.
    gapStart = static_cast<uint32_t>(hi);
  }
  std::fclose(f);
  a.start = gapStart;
  a.end = kUserEnd;
  return a;
}

bool Lookup(uint32_t page, PageState& out) {
  auto it = g_pages.find(page);
  if (it == g_pages.end()) return false;
  out = it->second;
  return true;
}

// Pages the host did not declare take their state from the kernel's map.
PageState StateOf(uint32_t page) {
  PageState s;
  if (Lookup(page, s)) return s;
  MapsAnswer m = AskMaps(page);
  // A kernel mapping is reported as committed, with its start as the allocation base; an unmapped
  // page keeps the free defaults.
  if (m.mapped) {
    s.state = win::kMemCommit;
    s.protect = m.protect;
    s.allocationBase = m.start;
    s.allocationProtect = m.protect;
    s.type = m.image ? win::kMemImage : win::kMemPrivate;
  }
  return s;
}

bool ProtectionFails(uint32_t first, uint32_t last) {
  for (uint32_t a : g_failAt)
    if (a >= first && a <= last) return true;
  return false;
}

bool Trap(uint32_t page) {
  for (uint32_t t : g_trapPages)
    if (t == page) return true;
  return false;
}

// mprotect that keeps trap pages from executing.
int Mprotect(uint32_t first, uint32_t end, int prot) {
  // A negative value stands for an unknown Windows protection. The range is split at trap pages:
  // for pages P0 to P2 with P1 a trap, P0 and P2 get prot and P1 gets prot without EXEC. rc is
  // nonzero if any call failed.
  if (prot < 0) prot = PROT_NONE;
  int rc = 0;
  uint32_t run = first;
  for (uint32_t p = first; p != end; p += kPage) {
    if (!Trap(p)) continue;
    if (p > run) rc |= mprotect(reinterpret_cast<void*>(run), p - run, prot);
    rc |= mprotect(reinterpret_cast<void*>(p), kPage, prot & ~PROT_EXEC);
    run = p + kPage;
  }
  if (end > run) rc |= mprotect(reinterpret_cast<void*>(run), end - run, prot);
  return rc;
}

}  // namespace

// The address is rounded to its page, and marking the same page twice does nothing. The page's
// current protection is applied again at once without EXEC, so an executable page stops being
// executable.
void MarkTrapPage(uint32_t page) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  page = PageOf(page);
  if (Trap(page)) return;
  g_trapPages.push_back(page);
  PageState s = StateOf(page);
  int prot = s.state == win::kMemCommit ? UnixProtection(s.protect) : PROT_NONE;
  Mprotect(page, page + kPage, prot);
}

bool IsTrapPage(uint32_t page) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  return Trap(PageOf(page));
}

int UnixProtection(uint32_t p) {
  // A guard page is not accessible at all. Only the low byte picks the protection, so other
  // modifier bits are ignored, and an unknown value returns -1.
  if (p & win::kPageGuard) return PROT_NONE;
  switch (p & 0xFF) {
    case win::kPageNoAccess:
      return PROT_NONE;
    case win::kPageReadOnly:
      return PROT_READ;
    case win::kPageReadWrite:
    case win::kPageWriteCopy:
      return PROT_READ | PROT_WRITE;
    case win::kPageExecute:
    case win::kPageExecuteRead:
      return PROT_READ | PROT_EXEC;
    case win::kPageExecuteReadWrite:
    case win::kPageExecuteWriteCopy:
      return PROT_READ | PROT_WRITE | PROT_EXEC;
    default:
      return -1;
  }
}

// Overwrites every page touching the range, with the end rounded up; an aligned base with size 0
// touches no page. Only committed pages get their Windows protection, reserved ones get PROT_NONE,
// and an unknown protection leaves the kernel untouched.
void DeclareRegion(uint32_t base, uint32_t size, uint32_t state, uint32_t protect, uint32_t allocationBase,
                   uint32_t allocationProtect, uint32_t type) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  ++g_changes;
  uint32_t first = PageOf(base), end = PageOf(base + size + kPage - 1);
  for (uint32_t p = first; p != end; p += kPage) g_pages[p] = {state, protect, allocationBase, allocationProtect, type};
  int prot = state == win::kMemCommit ? UnixProtection(protect) : PROT_NONE;
  if (prot >= 0 && end > first) Mprotect(first, end, prot);
}

// Only table entries go; the kernel mapping stays, and the pages fall back to answers from
// /proc/self/maps.
void ForgetRegion(uint32_t base, uint32_t size) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  ++g_changes;
  uint32_t first = PageOf(base), end = PageOf(base + size + kPage - 1);
  for (uint32_t p = first; p != end; p += kPage) g_pages.erase(p);
}

// Addresses at or above 2 GB return false. A declared page's region runs on while the following
// pages are declared, adjacent and equal in state. An undeclared page's region runs to the end of
// its kernel mapping or gap, or to the next declared page if that comes sooner.
bool QueryRegion(uint32_t address, win::MemoryBasicInformation& out) {
  if (address >= kUserEnd) return false;
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  uint32_t page = PageOf(address);
  PageState s;
  uint32_t end = page;
  if (Lookup(page, s)) {
    end = 0;
    for (const RunEnd& r : g_runEnds)
      if (r.changes == g_changes && page >= r.first && page < r.end) end = r.end;
    if (end == 0) {
      end = page + kPage;
      for (auto it = std::next(g_pages.find(page)); it != g_pages.end() && it->first == end && it->second == s; ++it)
        end += kPage;
      g_runEnds[g_nextRunEnd++ % (sizeof g_runEnds / sizeof g_runEnds[0])] = {page, end, g_changes};
    }
  } else {
    MapsAnswer m = AskMaps(page);
    s = StateOf(page);
    // A mapping that reaches 4 GB reports an end of 0 after the 32-bit wrap, so it is taken as
    // running to kUserEnd.
    end = m.end ? m.end : kUserEnd;
    // A declared page ends the undeclared run.
    auto it = g_pages.upper_bound(page);
    if (it != g_pages.end() && it->first < end) end = it->first;
  }
  out.baseAddress = reinterpret_cast<void*>(page);
  // As on Windows, free memory has no allocation base and reads as no-access, and reserved memory
  // reports protection 0.
  out.allocationBase = s.state == win::kMemFree ? nullptr : reinterpret_cast<void*>(s.allocationBase);
  out.allocationProtect = s.state == win::kMemFree ? 0 : s.allocationProtect;
  out.regionSize = end - page;
  out.state = s.state;
  out.protect = s.state == win::kMemCommit ? s.protect : s.state == win::kMemFree ? win::kPageNoAccess : 0;
  out.type = s.state == win::kMemFree ? 0 : s.type;
  return true;
}

// Size 0 is treated as one byte so the page of the address is still checked, and the 64-bit end
// cannot wrap. Every page must be committed and share the first page's allocation base. The
// forced-failure check comes after these checks, and the call is logged whether it passes or
// fails. The old protection returned is the first page's.
bool ChangeProtection(uint32_t address, uint32_t size, uint32_t newProtect, uint32_t& oldProtect, uint32_t& error) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  ++g_changes;
  uint32_t first = PageOf(address);
  uint64_t endExact = uint64_t(address) + (size ? size : 1);
  uint32_t end = static_cast<uint32_t>((endExact + kPage - 1) & ~uint64_t(kPage - 1));
  ProtectRecord rec{address, size, newProtect, 0, false};
  auto fail = [&](uint32_t code) {
    error = code;
    g_protectLog.push_back(rec);
    return false;
  };
  if (UnixProtection(newProtect) < 0) return fail(win::kErrorInvalidParameter);
  if (endExact > kUserEnd) return fail(win::kErrorInvalidAddress);
  PageState firstState = StateOf(first);
  for (uint32_t p = first; p != end; p += kPage) {
    PageState s = StateOf(p);
    if (s.state != win::kMemCommit) return fail(win::kErrorInvalidAddress);
    if (s.allocationBase != firstState.allocationBase) return fail(win::kErrorInvalidAddress);
  }
  if (ProtectionFails(first, end - 1)) return fail(win::kErrorAccessDenied);
  for (uint32_t p = first; p != end; p += kPage) {
    PageState s = StateOf(p);
    s.protect = newProtect;
    // Undeclared pages become declared here, keeping the state taken from the kernel map plus the
    // new protection.
    g_pages[p] = s;
  }
  if (Mprotect(first, end, UnixProtection(newProtect)) != 0)
    return fail(win::kErrorAccessDenied);
  oldProtect = firstState.protect;
  rec.oldProtect = oldProtect;
  rec.ok = true;
  g_protectLog.push_back(rec);
  return true;
}

// Rejects size 0, an unknown protection, and any type other than reserve, commit or both. A
// reservation starts at the 64 KB boundary at or below the address and runs to the end of the
// request's last page. MAP_FIXED_NOREPLACE makes an occupied address fail instead of replacing
// what is mapped there.
uint32_t AllocateRegion(uint32_t address, uint32_t size, uint32_t type, uint32_t protect, uint32_t& error) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  ++g_changes;
  int prot = UnixProtection(protect);
  if (size == 0 || prot < 0 || (type & ~(win::kMemCommit | win::kMemReserve)) != 0 || type == 0) {
    error = win::kErrorInvalidParameter;
    return 0;
  }
  if (type & win::kMemReserve || address == 0) {
    uint32_t base = address & ~0xFFFFu;
    uint32_t length = (address + size + kPage - 1 - base) & ~(kPage - 1);
    void* want = reinterpret_cast<void*>(base);
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | (base ? MAP_FIXED_NOREPLACE : 0);
    void* m = mmap(want, length, PROT_NONE, flags, -1, 0);
    // A mapping placed anywhere other than the address asked for is undone and counts as a
    // failure.
    if (m == MAP_FAILED || (base && m != want)) {
      if (m != MAP_FAILED) munmap(m, length);
      error = win::kErrorInvalidAddress;
      return 0;
    }
    base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m));
    bool commit = type & win::kMemCommit;
    DeclareRegion(base, length, commit ? win::kMemCommit : win::kMemReserve, commit ? protect : 0, base, protect,
                  win::kMemPrivate);
    // Returns the address as requested rather than the 64 KB-aligned base, unless no address was
    // given.
    return address ? address : base;
  }
  // Commit inside a reservation.
  uint32_t first = PageOf(address), end = PageOf(address + size + kPage - 1);
  PageState s;
  // Committing needs declared private memory, and every page must share the first page's
  // allocation.
  if (!Lookup(first, s) || s.state == win::kMemFree || s.type != win::kMemPrivate) {
    error = win::kErrorInvalidAddress;
    return 0;
  }
  for (uint32_t p = first; p != end; p += kPage) {
    PageState q;
    if (!Lookup(p, q) || q.allocationBase != s.allocationBase) {
      error = win::kErrorInvalidAddress;
      return 0;
    }
  }
  for (uint32_t p = first; p != end; p += kPage) {
    g_pages[p].state = win::kMemCommit;
    g_pages[p].protect = protect;
  }
  Mprotect(first, end, prot);
  return first;
}

bool FreeRegion(uint32_t address, uint32_t size, uint32_t type, uint32_t& error) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  ++g_changes;
  PageState s;
  // Only declared private memory that is not free can be freed.
  if (!Lookup(PageOf(address), s) || s.type != win::kMemPrivate || s.state == win::kMemFree) {
    error = win::kErrorInvalidAddress;
    return false;
  }
  if (type == win::kMemRelease) {
    // Release needs size 0 and the exact allocation base; it then erases adjacent pages of that
    // allocation and unmaps that length.
    if (size != 0 || address != s.allocationBase) {
      error = win::kErrorInvalidParameter;
      return false;
    }
    uint32_t end = s.allocationBase;
    PageState q;
    while (Lookup(end, q) && q.allocationBase == s.allocationBase) g_pages.erase(end), end += kPage;
    munmap(reinterpret_cast<void*>(s.allocationBase), end - s.allocationBase);
    return true;
  }
  if (type == win::kMemDecommit) {
    uint32_t first = PageOf(address), end = PageOf(address + size + kPage - 1);
    for (uint32_t p = first; p != end; p += kPage) {
      PageState q;
      if (!Lookup(p, q) || q.allocationBase != s.allocationBase) {
        error = win::kErrorInvalidAddress;
        return false;
      }
    }
    for (uint32_t p = first; p != end; p += kPage) g_pages[p].state = win::kMemReserve, g_pages[p].protect = 0;
    mprotect(reinterpret_cast<void*>(first), end - first, PROT_NONE);
    // On anonymous private memory, MADV_DONTNEED drops the contents, so a page committed again
    // reads as zeros.
    madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
    return true;
  }
  error = win::kErrorInvalidParameter;
  return false;
}

void FailProtectionAt(uint32_t address) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_failAt.push_back(address);
}

void ClearProtectionFailures() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_failAt.clear();
}

// Returns a copy, so the caller can read it without holding the lock.
std::vector<ProtectRecord> ProtectLog() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  return g_protectLog;
}

void ClearProtectLog() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_protectLog.clear();
}

uint32_t FlushCount() { return __atomic_load_n(&g_flushes, __ATOMIC_SEQ_CST); }
void NoteFlush() { __atomic_add_fetch(&g_flushes, 1, __ATOMIC_SEQ_CST); }

// Writes regardless of guest protection. Each page's effective protection is saved, the range is
// opened as rwx for the copy, and each page is then restored through Mprotect so trap pages stay
// non-executable. Unknown protections are restored as PROT_NONE.
void HostWrite(uint32_t address, const void* data, size_t n) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  uint32_t first = PageOf(address), end = PageOf(static_cast<uint32_t>(address + n + kPage - 1));
  std::vector<int> before;
  for (uint32_t p = first; p != end; p += kPage) {
    PageState s = StateOf(p);
    int prot = s.state == win::kMemCommit ? UnixProtection(s.protect) : PROT_NONE;
    before.push_back(prot < 0 ? PROT_NONE : prot);
  }
  mprotect(reinterpret_cast<void*>(first), end - first, PROT_READ | PROT_WRITE | PROT_EXEC);
  std::memcpy(reinterpret_cast<void*>(address), data, n);
  size_t i = 0;
  for (uint32_t p = first; p != end; p += kPage) Mprotect(p, p + kPage, before[i++]);
}

}  // namespace dllhost
