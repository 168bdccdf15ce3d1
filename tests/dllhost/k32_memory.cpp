// KERNEL32 virtual memory: answers from the host's address-space table; and
// global memory.
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "address_space.h"
#include "exports.h"
#include "thread_block.h"
#include "win32.h"

namespace dllhost {
namespace {

using namespace win;

SIZE_T WINAPI VirtualQuery(const void* address, MemoryBasicInformation* info, SIZE_T length) {
  if (!info || length < sizeof(MemoryBasicInformation)) {
    SetLastErrorValue(kErrorInsufficientBuffer);  // Windows answers ERROR_BAD_LENGTH (24) too
    return 0;
  }
  MemoryBasicInformation m{};
  if (!QueryRegion(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)), m)) {
    SetLastErrorValue(kErrorInvalidParameter);
    return 0;
  }
  *info = m;
  return sizeof(MemoryBasicInformation);
}

BOOL WINAPI VirtualProtect(void* address, SIZE_T size, DWORD newProtect, DWORD* oldProtect) {
  if (!oldProtect) {
    SetLastErrorValue(kErrorNoAccess);
    return FALSE_;
  }
  uint32_t old = 0, error = 0;
  if (!ChangeProtection(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)), size, newProtect, old, error)) {
    SetLastErrorValue(error);
    return FALSE_;
  }
  *oldProtect = old;
  return TRUE_;
}

void* WINAPI VirtualAlloc(void* address, SIZE_T size, DWORD type, DWORD protect) {
  uint32_t error = 0;
  uint32_t a = AllocateRegion(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)), size, type, protect, error);
  if (!a) SetLastErrorValue(error);
  return reinterpret_cast<void*>(a);
}

BOOL WINAPI VirtualFree(void* address, SIZE_T size, DWORD type) {
  uint32_t error = 0;
  if (!FreeRegion(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)), size, type, error)) {
    SetLastErrorValue(error);
    return FALSE_;
  }
  return TRUE_;
}

// qemu notices code writes by itself; the host only counts the flushes.
BOOL WINAPI FlushInstructionCache(HANDLE process, const void* address, SIZE_T size) {
  NoteFlush();
  return TRUE_;
}

// Global memory: the blocks a scenario's clipboard hands out (NewGlobalBlock),
// fixed ones, whose handle is their address. Any other handle is invalid and
// each call fails on it the way Windows fails for one.
struct GlobalBlock {
  std::vector<uint8_t> bytes;
  uint32_t locks = 0;
};
std::mutex g_globalLock;
std::map<uintptr_t, std::unique_ptr<GlobalBlock>> g_global;

GlobalBlock* FindBlock(void* handle) {
  auto it = g_global.find(reinterpret_cast<uintptr_t>(handle));
  if (it != g_global.end()) return it->second.get();
  SetLastErrorValue(kErrorInvalidHandle);
  return nullptr;
}

void* WINAPI GlobalLock(void* handle) {
  std::lock_guard<std::mutex> g(g_globalLock);
  GlobalBlock* b = FindBlock(handle);
  if (!b) return nullptr;
  ++b->locks;
  return handle;
}
SIZE_T WINAPI GlobalSize(void* handle) {
  std::lock_guard<std::mutex> g(g_globalLock);
  GlobalBlock* b = FindBlock(handle);
  return b ? b->bytes.size() : 0;
}
// Nonzero while the block stays locked; 0 with no error once it is not.
BOOL WINAPI GlobalUnlock(void* handle) {
  std::lock_guard<std::mutex> g(g_globalLock);
  GlobalBlock* b = FindBlock(handle);
  if (!b) return FALSE_;
  if (b->locks > 0) --b->locks;
  SetLastErrorValue(0);
  return b->locks > 0 ? TRUE_ : FALSE_;
}
void* WINAPI GlobalFree(void* handle) {
  std::lock_guard<std::mutex> g(g_globalLock);
  if (!FindBlock(handle)) return handle;
  g_global.erase(reinterpret_cast<uintptr_t>(handle));
  return nullptr;
}

ExportList kExports{
    {"KERNEL32.dll", "VirtualQuery", reinterpret_cast<const void*>(&VirtualQuery)},
    {"KERNEL32.dll", "VirtualProtect", reinterpret_cast<const void*>(&VirtualProtect)},
    {"KERNEL32.dll", "VirtualAlloc", reinterpret_cast<const void*>(&VirtualAlloc)},
    {"KERNEL32.dll", "VirtualFree", reinterpret_cast<const void*>(&VirtualFree)},
    {"KERNEL32.dll", "FlushInstructionCache", reinterpret_cast<const void*>(&FlushInstructionCache)},
    {"KERNEL32.dll", "GlobalLock", reinterpret_cast<const void*>(&GlobalLock)},
    {"KERNEL32.dll", "GlobalSize", reinterpret_cast<const void*>(&GlobalSize)},
    {"KERNEL32.dll", "GlobalUnlock", reinterpret_cast<const void*>(&GlobalUnlock)},
    {"KERNEL32.dll", "GlobalFree", reinterpret_cast<const void*>(&GlobalFree)},
};

}  // namespace

uint32_t NewGlobalBlock(const void* bytes, uint32_t n) {
  auto block = std::make_unique<GlobalBlock>();
  block->bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + n);
  // A block of no bytes still needs an address of its own.
  block->bytes.reserve(1);
  const auto handle = reinterpret_cast<uintptr_t>(block->bytes.data());
  std::lock_guard<std::mutex> g(g_globalLock);
  g_global[handle] = std::move(block);
  return static_cast<uint32_t>(handle);
}

bool IsGlobalBlockLive(uint32_t handle) {
  std::lock_guard<std::mutex> g(g_globalLock);
  return g_global.count(handle) != 0;
}

}  // namespace dllhost
