#pragma once
// Controls of the host stand-ins for loaded modules and global memory.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::host {

// FindLoadedModule answers base for name (compared ignoring ASCII case)
// until the module is forgotten.
void RegisterLoadedModule(const std::wstring& name, uintptr_t base);
void ForgetLoadedModule(const std::wstring& name);

// A new global memory block holding a copy of the bytes; never 0.
uintptr_t NewGlobalMemory(const void* bytes, size_t length);
// True until the handle is freed.
bool IsGlobalMemoryLive(uintptr_t handle);
// Locks taken on the handle and not yet released.
uint32_t GlobalMemoryLockCount(uintptr_t handle);

}  // namespace platform::host
