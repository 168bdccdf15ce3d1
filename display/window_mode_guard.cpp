#include "display/window_mode_guard.h"

namespace display {

// The bordered window arrives with the display work; nothing to keep up yet.
void UpdateWindowModeGuard() {}

}  // namespace display
