#pragma once
// The free camera's per-frame gate: reads its keys once and keeps its hooks in place.

namespace camera {

void ApplyFreeCameraSettings();

}  // namespace camera
