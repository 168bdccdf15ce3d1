/*
 * Finds modules already loaded into the process by name, and locks, sizes, unlocks and frees
 * global memory blocks by handle.
 */
#include <windows.h>

#include "platform/global_memory.h"
#include "platform/loaded_module.h"

namespace platform {

uintptr_t FindLoadedModule(const wchar_t* name) {
  // Takes no reference on the module; a module that is not loaded gives 0.
  return reinterpret_cast<uintptr_t>(GetModuleHandleW(name));
}

const uint8_t* LockGlobalMemory(uintptr_t handle) {
  return static_cast<const uint8_t*>(GlobalLock(reinterpret_cast<HGLOBAL>(handle)));
}

size_t GlobalMemorySize(uintptr_t handle) { return GlobalSize(reinterpret_cast<HGLOBAL>(handle)); }

void UnlockGlobalMemory(uintptr_t handle) { GlobalUnlock(reinterpret_cast<HGLOBAL>(handle)); }

void FreeGlobalMemory(uintptr_t handle) { GlobalFree(reinterpret_cast<HGLOBAL>(handle)); }

}  // namespace platform
