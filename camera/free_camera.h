#pragma once
// The free camera's per-frame gate: reads its keys once, installs the on-foot
// and then the vehicle camera, samples the idle diagnostic and re-checks
// everything it patched every 120th frame.
#include <cstdint>

#include "core/frame_context.h"

namespace camera {

void ApplyFreeCameraSettings(const core::FrameContext& frame);
void VerifyFreeCameraHooks();
void TrackFreeCameraIdle();
void LogFreeCameraIdleCheck(uint64_t now);

}  // namespace camera
