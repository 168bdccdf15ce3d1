// KERNEL32 virtual memory: answers from the host's address-space table.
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

// Global memory: the host hands out no block, so every handle is invalid and
// each call fails the way Windows fails for one.
void* WINAPI GlobalLock(void*) {
  SetLastErrorValue(kErrorInvalidHandle);
  return nullptr;
}
SIZE_T WINAPI GlobalSize(void*) {
  SetLastErrorValue(kErrorInvalidHandle);
  return 0;
}
BOOL WINAPI GlobalUnlock(void*) {
  SetLastErrorValue(kErrorInvalidHandle);
  return FALSE_;
}
void* WINAPI GlobalFree(void* memory) {
  SetLastErrorValue(kErrorInvalidHandle);
  return memory;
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
}  // namespace dllhost
