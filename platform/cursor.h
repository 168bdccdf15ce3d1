#pragma once
// The mouse cursor of the game window.
#include <cstdint>

namespace platform {

// ShowCursor: raises (show) or lowers the process's cursor display count by
// one and answers the new count; the cursor shows while it is 0 or more.
int32_t ShowCursor(bool show);

}  // namespace platform
