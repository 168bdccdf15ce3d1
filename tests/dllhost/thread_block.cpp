/*
 * Gives each thread that runs Windows code a Windows-style thread block: a page-mapped block
 * holding the SEH chain end, the stack bounds, the ids, the process block and a pointer to a
 * per-thread array of implicit-TLS blocks, installed as an LDT data segment whose selector is
 * loaded into fs. The shared state (live blocks, TLS templates, TlsAlloc slot table, next LDT
 * entry) sits behind one mutex. So AddTlsTemplate and slot allocation reach every registered
 * thread, and EnterWindowsThread copies every template into each later one. Most accessors call
 * CurrentTeb first, so a thread gets its block on first use. A separate table of glibc TLS bases
 * by thread id lets RestoreOwnTls rebuild gs.
 */
#include "thread_block.h"

#include <asm/ldt.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace dllhost {
namespace {

// An image's implicit-TLS template: start is the host address of its initial bytes, size how many
// of them are copied, zeroFill how many zero bytes follow.
struct TlsTemplate {
  uint32_t start, size, zeroFill;
};

// Per-thread state reached through t_block and g_threads; blocks holds the TLS blocks in template
// order, so blocks[i] is what tlsArray[i] points at.
struct ThreadBlock {
  uint8_t* teb = nullptr;
  uint32_t* tlsArray = nullptr;  // one entry per image TLS index
  std::vector<uint8_t*> blocks;
  // LDT selector loaded into fs, with the table bit and privilege 3 set.
  uint16_t selector = 0;
};

// Capacity of each thread's tlsArray; AddTlsTemplate aborts on the 65th template.
constexpr uint32_t kMaxImageTls = 64;

// Guards g_threads, g_templates, g_slotUsed, g_nextLdtEntry and the creation of g_peb.
std::mutex g_mutex;
std::vector<ThreadBlock*> g_threads;
std::vector<TlsTemplate> g_templates;
// Which TlsAlloc indexes are taken; the values themselves live in each thread block at
// kTebTlsSlots.
bool g_slotUsed[win::kTlsMinimumSlots] = {};
// Counts up with each block made, so each thread's segment gets its own LDT entry.
int g_nextLdtEntry = 0;
uint8_t* g_peb = nullptr;

// Null before EnterWindowsThread and after LeaveWindowsThread on this thread.
thread_local ThreadBlock* t_block = nullptr;

// qemu-i386 keeps one descriptor table for all the threads of a process, and
// glibc's TLS segment (gs) of every thread is the same entry of it, written
// again by each new thread. A thread reloads gs from that entry on the way
// into and out of a signal handler, and so takes on the TLS of the thread
// made last: its errno, its thread_local values and its malloc caches, which
// two threads then use at once. Each thread's own TLS base is kept here by
// thread id, and the signal handler puts it back first.
struct OwnTls {
  // A tid of 0 marks a free entry; claiming it by compare-exchange keeps two threads from taking
  // the same one.
  std::atomic<int32_t> tid{0};
  std::atomic<uint32_t> base{0};
};
// A thread that finds no free entry records nothing, and RestoreOwnTls then leaves its gs alone.
OwnTls g_ownTls[256];

// A thread already listed keeps its entry and has its base refreshed; otherwise the first entry
// with tid 0 is claimed.
void RememberOwnTls() {
  const auto tid = static_cast<int32_t>(syscall(SYS_gettid));
  uint32_t base = 0;
  asm volatile("movl %%gs:0, %0" : "=r"(base));  // glibc's thread block points at itself
  for (OwnTls& t : g_ownTls) {
    int32_t free = 0;
    if (t.tid.load() == tid || t.tid.compare_exchange_strong(free, tid)) {
      t.base.store(base);
      return;
    }
  }
}

// Only tid is cleared; the stale base is ignored because lookups match on tid.
void ForgetOwnTls() {
  const auto tid = static_cast<int32_t>(syscall(SYS_gettid));
  for (OwnTls& t : g_ownTls)
    if (t.tid.load() == tid) t.tid.store(0);
}

// calloc makes the zero-fill tail and 16 spare bytes read as zero; e.g. size 8, zeroFill 4 gives
// 28 bytes with the first 8 copied from the template.
uint8_t* NewTlsBlock(const TlsTemplate& t) {
  auto* b = static_cast<uint8_t*>(std::calloc(1, t.size + t.zeroFill + 16));
  if (t.size) std::memcpy(b, reinterpret_cast<const void*>(t.start), t.size);
  return b;
}

// Made once and shared by all threads: 4 KiB of zeros with only the image base 0x400000 set.
// Callers hold g_mutex.
uint8_t* Peb() {
  if (!g_peb) {
    g_peb = static_cast<uint8_t*>(std::calloc(1, 0x1000));
    uint32_t imageBase = 0x400000;
    std::memcpy(g_peb + win::kPebImageBase, &imageBase, 4);
  }
  return g_peb;
}

// LeaveWindowsThread passes 0, the null selector.
void LoadFs(uint16_t selector) { asm volatile("movw %0, %%fs" ::"r"(selector)); }

}  // namespace

// Returns at once for a thread already entered. The templates are copied and the block registered
// under one lock, so a template added concurrently lands in this thread exactly once, either here
// or by AddTlsTemplate.
uint8_t* EnterWindowsThread() {
  if (t_block) return t_block->teb;
  RememberOwnTls();
  auto* tb = new ThreadBlock;
  void* m = mmap(nullptr, win::kTebSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) {
    std::fprintf(stderr, "dllhost: cannot allocate a thread block\n");
    std::abort();
  }
  tb->teb = static_cast<uint8_t*>(m);
  tb->tlsArray = static_cast<uint32_t*>(std::calloc(kMaxImageTls, 4));
  auto put = [&](uint32_t off, uint32_t v) { std::memcpy(tb->teb + off, &v, 4); };
  put(win::kTebExceptionList, win::kSehChainEnd);
  pthread_attr_t attr;
  void* stackAddr = nullptr;
  size_t stackSize = 0;
  // If pthread_getattr_np fails, the stack base and limit both stay 0.
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &stackAddr, &stackSize);
    pthread_attr_destroy(&attr);
  }
  // Base is the high end and limit the low end, as the stack grows down.
  put(win::kTebStackBase, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(stackAddr) + stackSize));
  put(win::kTebStackLimit, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(stackAddr)));
  put(win::kTebSelf, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(tb->teb)));
  put(win::kTebProcessId, static_cast<uint32_t>(getpid()));
  put(win::kTebThreadId, static_cast<uint32_t>(syscall(SYS_gettid)));
  put(win::kTebTlsPointer, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(tb->tlsArray)));
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    put(win::kTebPeb, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Peb())));
    // Template i lands at tlsArray[i].
    for (const TlsTemplate& t : g_templates) {
      uint8_t* b = NewTlsBlock(t);
      tb->tlsArray[tb->blocks.size()] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b));
      tb->blocks.push_back(b);
    }
    user_desc d{};
    d.entry_number = static_cast<unsigned>(g_nextLdtEntry++);
    d.base_addr = static_cast<unsigned>(reinterpret_cast<uintptr_t>(tb->teb));
    // A limit in bytes (limit_in_pages is 0), so fs spans exactly the block.
    d.limit = win::kTebSize - 1;
    d.seg_32bit = 1;
    d.contents = 0;  // data, expand up
    d.read_exec_only = 0;
    d.limit_in_pages = 0;
    d.seg_not_present = 0;
    d.useable = 1;
    // Function 0x11 of modify_ldt writes one entry in the new format.
    if (syscall(SYS_modify_ldt, 0x11, &d, sizeof(d)) != 0) {
      std::perror("dllhost: modify_ldt");
      std::abort();
    }
    // Entry 2, for instance, gives (2 << 3) | 4 | 3 = 0x17.
    tb->selector = static_cast<uint16_t>((d.entry_number << 3) | 7);  // LDT, ring 3
    g_threads.push_back(tb);
  }
  // fs is loaded only once the LDT entry exists, and t_block is set last.
  LoadFs(tb->selector);
  t_block = tb;
  return tb->teb;
}

// Unregisters under the lock first so AddTlsTemplate and the slot calls stop writing into this
// block, then drops fs before the memory behind it is unmapped.
void LeaveWindowsThread() {
  ThreadBlock* tb = t_block;
  if (!tb) return;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (size_t i = 0; i < g_threads.size(); ++i)
      if (g_threads[i] == tb) g_threads.erase(g_threads.begin() + static_cast<long>(i));
  }
  LoadFs(0);
  t_block = nullptr;
  ForgetOwnTls();
  for (uint8_t* b : tb->blocks) std::free(b);
  std::free(tb->tlsArray);
  munmap(tb->teb, win::kTebSize);
  delete tb;
}

// The first call on a thread sets its block up.
uint8_t* CurrentTeb() { return EnterWindowsThread(); }

// Rewrites the descriptor entry that gs currently selects with this thread's recorded base (limit
// 0xFFFFF pages spans 4 GiB), and reloads gs only if set_thread_area succeeds, since the base
// takes effect on reload.
void RestoreOwnTls() {
  const auto tid = static_cast<int32_t>(syscall(SYS_gettid));
  for (const OwnTls& t : g_ownTls) {
    if (t.tid.load() != tid) continue;
    uint16_t selector = 0;
    asm volatile("movw %%gs, %0" : "=r"(selector));
    user_desc d{};
    d.entry_number = selector >> 3;
    d.base_addr = t.base.load();
    d.limit = 0xFFFFF;
    d.seg_32bit = 1;
    d.limit_in_pages = 1;
    d.useable = 1;
    if (syscall(SYS_set_thread_area, &d) == 0) asm volatile("movw %0, %%gs" ::"r"(selector));
    return;
  }
}

// Reads through the host pointer, not fs, unlike ReadFsWord.
uint32_t TebWord(uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, CurrentTeb() + offset, 4);
  return v;
}

void SetTebWord(uint32_t offset, uint32_t value) { std::memcpy(CurrentTeb() + offset, &value, 4); }

// The CurrentTeb call makes sure fs is loaded before the segment read.
uint32_t ReadFsWord(uint32_t offset) {
  CurrentTeb();
  uint32_t v;
  asm volatile("movl %%fs:(%1), %0" : "=r"(v) : "r"(offset));
  return v;
}

uint32_t LastErrorValue() { return TebWord(win::kTebLastError); }
void SetLastErrorValue(uint32_t code) { SetTebWord(win::kTebLastError, code); }
uint32_t CurrentThreadId() { return TebWord(win::kTebThreadId); }

// CurrentTeb runs before the lock because EnterWindowsThread takes the same non-recursive mutex;
// it also registers the caller so it gets a block in the loop below. The index is the number of
// earlier templates.
uint32_t AddTlsTemplate(uint32_t start, uint32_t size, uint32_t zeroFill) {
  CurrentTeb();
  std::lock_guard<std::mutex> lock(g_mutex);
  uint32_t index = static_cast<uint32_t>(g_templates.size());
  if (index >= kMaxImageTls) {
    std::fprintf(stderr, "dllhost: too many images with TLS\n");
    std::abort();
  }
  TlsTemplate t{start, size, zeroFill};
  g_templates.push_back(t);
  for (ThreadBlock* tb : g_threads) {
    uint8_t* b = NewTlsBlock(t);
    tb->tlsArray[index] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b));
    tb->blocks.push_back(b);
  }
  return index;
}

// Takes the lowest free index and clears it in every registered thread, so a reused index reads
// null and not a value its last owner left.
uint32_t AllocateTlsSlot() {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (uint32_t i = 0; i < win::kTlsMinimumSlots; ++i) {
    if (g_slotUsed[i]) continue;
    g_slotUsed[i] = true;
    // A fresh slot reads as null in every thread.
    for (ThreadBlock* tb : g_threads) std::memset(tb->teb + win::kTebTlsSlots + 4 * i, 0, 4);
    return i;
  }
  return win::kTlsOutOfIndexes;
}

// Fails for an index out of range or not in use, so freeing twice returns false.
bool FreeTlsSlot(uint32_t index) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (index >= win::kTlsMinimumSlots || !g_slotUsed[index]) return false;
  g_slotUsed[index] = false;
  for (ThreadBlock* tb : g_threads) std::memset(tb->teb + win::kTebTlsSlots + 4 * index, 0, 4);
  return true;
}

bool TlsSlotInUse(uint32_t index) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return index < win::kTlsMinimumSlots && g_slotUsed[index];
}

}  // namespace dllhost
