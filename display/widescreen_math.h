#pragma once
// The widescreen correction's arithmetic: screen, FOV and flags in,
// aspect, HUD x-scale and corrected FOV out. No game access.
#include <cstdint>

namespace display {

// w / h clamped to [1, 4]; 4:3 when either is not positive.
float ScreenAspect(int32_t width, int32_t height);
// The game's letterbox narrows the view from 16:9 to 5:3.
float LetterboxAspect(float aspect);
// 1/640 scaled so that the HUD keeps 4:3 proportions; stock 1/640 while the
// correction is not active or the game's menu is shown.
float HudScaleX(bool active, bool menuActive, float screenAspect);
// Hor+: the vertical field of view of fov at 4:3 kept at aspect. fov comes
// back unchanged when the correction is not active, in a cutscene, outside
// (1, 170), or when the aspect is 4:3.
float CorrectFov(float fov, float aspect, bool active, bool cutscene);

}  // namespace display
