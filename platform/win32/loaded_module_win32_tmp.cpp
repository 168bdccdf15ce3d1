// TEMPORARY: the loaded-module lookup until the session client's platform
// additions land with the same interface; this file goes then.
#include <windows.h>

#include "platform/loaded_module.h"

namespace platform {

uintptr_t FindLoadedModule(const wchar_t* name) { return reinterpret_cast<uintptr_t>(GetModuleHandleW(name)); }

}  // namespace platform
