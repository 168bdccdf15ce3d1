#include "display/widescreen.h"

namespace display {

// The widescreen correction is not built yet: nothing is read or written.
void ApplyWidescreenSettings(const core::FrameContext&) {}

}  // namespace display
