#pragma once
// The widescreen correction's per-frame gate: reads its keys once and applies the correction.
void ApplyWidescreenSettings();
