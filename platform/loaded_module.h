#pragma once
// Modules that another party loaded into the process.
#include <cstdint>

namespace platform {

// The base address of an already loaded module (GetModuleHandleW); 0 when
// none of that name is loaded. Never loads anything.
uintptr_t FindLoadedModule(const wchar_t* name);

}  // namespace platform
