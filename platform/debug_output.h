#pragma once
// The debugger's output channel (OutputDebugString). The host keeps what is
// sent in memory so that tests can read it (platform/host/host_platform.h).
#include <string_view>

namespace platform {

void WriteDebugOutput(std::string_view text);

}  // namespace platform
