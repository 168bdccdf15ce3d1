#pragma once
// The bordered window's upkeep, once per drawn frame on 1.0 EN.

namespace display {

void UpdateWindowModeGuard();

}  // namespace display
