#pragma once
// The widescreen correction's per-frame gate: reads its keys once and applies the correction.
#include "core/frame_context.h"

namespace display {

void ApplyWidescreenSettings(const core::FrameContext& frame);

}  // namespace display
