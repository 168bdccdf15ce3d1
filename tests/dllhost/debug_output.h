#pragma once
// What the DLL sent to the debugger (OutputDebugString), in order.
#include <string>
#include <vector>

namespace dllhost {

std::vector<std::string> DebugOutputLines();

}  // namespace dllhost
