#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Load address of the game executable's module.
uintptr_t GameModuleBase();
// Full path of the plug-in's own module, narrow text.
std::string OwnModulePath();
// The same path as wide text; empty when it cannot be read.
std::wstring OwnModulePathWide();
// Full path of the game's executable (the process's own module) as wide
// text; empty when it cannot be read. Usable during static initialisation.
std::wstring GameExecutablePathWide();

}  // namespace platform
