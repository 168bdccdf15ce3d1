#include "game/call.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <new>
#else
#include <sys/mman.h>

#include <atomic>
#include <map>
#include <mutex>

#include "platform/host/host_platform.h"
#endif

namespace game {

#if defined(_WIN32)

void* AllocateLow(size_t size, size_t align) {
  // Every address of the 32-bit process is below 4 GB.
  return ::operator new(size, std::align_val_t(align), std::nothrow);
}

#else

namespace seam {
namespace {

struct Registry {
  std::mutex lock;
  std::map<GameAddr, Entry> entries;
  std::map<const void*, GameAddr> codeAddresses;
  GameAddr nextCode = 0x7E000000;
  // Moves on with every change of the entries: a thread's remembered
  // look-ups hold only while it is unchanged.
  std::atomic<uint64_t> generation{1};
};

Registry& Reg() {
  static Registry* r = new Registry();
  return *r;
}

// The entries a thread found lately, by address: a frame calls the same few
// hundred fakes over and over, and the registry's lock and map cost more
// than the fakes. Each slot keeps its entry's function alive.
struct RememberedEntry {
  GameAddr address = 0;
  uint64_t generation = 0;
  Entry entry;
};
constexpr size_t kRememberedSlots = 256;
thread_local RememberedEntry tRemembered[kRememberedSlots];

RememberedEntry& SlotOf(GameAddr address) { return tRemembered[(address >> 4) % kRememberedSlots]; }

}  // namespace

void Register(GameAddr address, const std::type_info& signature, std::shared_ptr<void> function, const char* name) {
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  r.entries[address] = Entry{&signature, std::move(function), name};
  ++r.generation;
}

void Unregister(GameAddr address) {
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  r.entries.erase(address);
  ++r.generation;
}

bool Find(GameAddr address, Entry& out) {
  auto& r = Reg();
  RememberedEntry& slot = SlotOf(address);
  const uint64_t generation = r.generation.load(std::memory_order_acquire);
  if (slot.address == address && slot.generation == generation) {
    out = slot.entry;
    return true;
  }
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.entries.find(address);
  if (it == r.entries.end()) return false;
  out = it->second;
  slot = {address, r.generation.load(std::memory_order_relaxed), it->second};
  return true;
}

void Fail(GameAddr address, const char* what, const char* signature) {
  std::fprintf(stderr, "call seam: %s 0x%08X (signature %s)\n", what, static_cast<unsigned>(address), signature);
  std::fflush(stderr);
  std::abort();
}

GameAddr KnownCodeAddress(const void* fn) {
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.codeAddresses.find(fn);
  return it != r.codeAddresses.end() && r.entries.count(it->second) ? it->second : 0;
}

GameAddr AddressOfCode(const void* fn, const std::type_info& signature, std::shared_ptr<void> function,
                       bool& created) {
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.codeAddresses.find(fn);
  if (it != r.codeAddresses.end()) {
    created = false;
    // A reset may have dropped the entry; put it back.
    if (!r.entries.count(it->second)) {
      r.entries[it->second] = Entry{&signature, std::move(function), "plug-in"};
      ++r.generation;
    }
    return it->second;
  }
  GameAddr a = r.nextCode;
  r.nextCode += 0x10;
  r.codeAddresses[fn] = a;
  r.entries[a] = Entry{&signature, std::move(function), "plug-in"};
  ++r.generation;
  created = true;
  return a;
}

void ResetGameFunctions() {
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  for (auto it = r.entries.begin(); it != r.entries.end();) {
    if (it->first >= 0x7E000000 && it->first < 0x7F000000)
      ++it;
    else
      it = r.entries.erase(it);
  }
  ++r.generation;
}

}  // namespace seam

void* AllocateLow(size_t size, size_t align) {
  static std::mutex lock;
  static uint8_t* cursor = nullptr;
  static size_t left = 0;
  std::lock_guard<std::mutex> g(lock);
  if (align == 0) align = 1;
  auto pad = [&](uint8_t* p) { return (align - reinterpret_cast<uintptr_t>(p) % align) % align; };
  if (!cursor || pad(cursor) + size > left) {
    size_t chunk = size + align > (1u << 20) ? size + align : (1u << 20);
    void* m = mmap(nullptr, chunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    cursor = static_cast<uint8_t*>(m);
    left = chunk;
    // The memory query of the host answers only for declared regions.
    platform::host::SetRegion(reinterpret_cast<uintptr_t>(m), chunk, platform::kMemCommit, platform::kPageReadWrite);
  }
  size_t p = pad(cursor);
  uint8_t* out = cursor + p;
  cursor += p + size;
  left -= p + size;
  return out;
}

#endif

}  // namespace game
