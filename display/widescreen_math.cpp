/*
 * Turns screen size, FOV and switches into the aspect, HUD x-scale and corrected FOV, with nothing
 * read from game memory.
 */
#include "display/widescreen_math.h"

#include <algorithm>
#include <cmath>

#include "display/records.h"

namespace display {

float ScreenAspect(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return kStockAspect;
  return std::clamp(static_cast<float>(width) / static_cast<float>(height), 1.0f, 4.0f);
}

float LetterboxAspect(float aspect) { return aspect * 1.6666666f / 1.7777778f; }

float HudScaleX(bool active, bool menuActive, float screenAspect) {
  if (!active || menuActive) return kStockHudScaleX;
  return std::min(kStockAspect / screenAspect, 1.0f) * kStockHudScaleX;
}

float CorrectFov(float fov, float aspect, bool active, bool cutscene) {
  if (!active || cutscene || !(fov > 1.0f && fov < 170.0f)) return fov;
  const double ratio = static_cast<double>(aspect) / 1.3333333333333333;
  if (std::fabs(ratio - 1.0) < 0.0001) return fov;
  constexpr double kPi = 3.14159265358979323846;
  // Scales the tangent of the half angle by the aspect over 4:3. For example, fov 70 at 16:9 gives
  // tan 35° × 1.333 ≈ 0.934, then atan ≈ 43°, so about 86.
  const double half = std::atan(std::tan(static_cast<double>(fov) * kPi / 360.0) * ratio);
  return static_cast<float>(std::clamp(half * 360.0 / kPi, 1.0, 170.0));
}

}  // namespace display
