#pragma once
// The free camera's per-frame gate: reads its keys once and keeps its hooks in place.
#include "core/frame_context.h"

namespace camera {

void ApplyFreeCameraSettings(const core::FrameContext& frame);

}  // namespace camera
