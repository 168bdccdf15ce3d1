#pragma once
// The widescreen correction's per-frame gate: reads its keys once and applies the correction.

namespace display {

void ApplyWidescreenSettings();

}  // namespace display
