#pragma once
// The free camera's per-frame gate: reads its keys once and keeps its hooks in place.
void ApplyFreeCameraSettings();
