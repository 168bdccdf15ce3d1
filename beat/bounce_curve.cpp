#include <cmath>
#include <cstring>
#include <numbers>

#include "beat/beat_clock.h"
#include "beat/bounce_curve.h"
#include "beat/state.h"

namespace beat {

double BounceEase(double x) {
  constexpr double k = 7.5625;
  constexpr double d = 2.75;
  if (x < 1.0 / d) return k * x * x;
  if (x < 2.0 / d) {
    const double y = x - 1.5 / d;
    return k * y * y + 0.75;
  }
  if (x < 2.5 / d) {
    const double y = x - 2.25 / d;
    return k * y * y + 0.9375;
  }
  const double y = x - 2.625 / d;
  return k * y * y + 0.984375;
}

namespace {

// The curve's value at the phase, 2e - 1 in [-1, 1]: everything of the pair
// that does not depend on the amplitude.
double BounceShape(double phase, int32_t easing) {
  if (!std::isfinite(phase)) phase = 0.0;

  const double f = phase - std::floor(phase);
  // A triangle that peaks on the beat (f = 0.5); the clamp also catches the
  // f == 1.0 that floor gives for tiny negative phases.
  double t = f < 0.5 ? 2.0 * f : 2.0 * (1.0 - f);
  if (t < 0.0) t = 0.0;
  if (t > 1.0) t = 1.0;

  double e;
  switch (easing) {
    case 1:
      e = 0.5 * (1.0 - std::cos(std::numbers::pi * t));
      break;
    case 2:
      if (t < 0.5) {
        e = 2.0 * t * t;
      } else {
        const double u = 2.0 - 2.0 * t;
        e = 1.0 - u * u / 2.0;
      }
      break;
    case 3:
      e = t < 0.5 ? 0.5 * (1.0 - BounceEase(1.0 - 2.0 * t)) : 0.5 * (1.0 + BounceEase(2.0 * t - 1.0));
      break;
    default:
      e = t;
      break;
  }
  return 2.0 * e - 1.0;
}

BounceScales ScalesOfShape(double s, double amplitude) {
  double a = amplitude;
  if (!std::isfinite(a)) {
    a = 0.2;
  } else {
    if (a < 0.0) a = 0.0;
    if (a > 0.75) a = 0.75;
  }
  return {static_cast<float>(1.0 + a * s), static_cast<float>(1.0 - a * s)};
}

}  // namespace

BounceScales ComputeBounceScales(double phase, const BounceSettings& settings) {
  if (!settings.Enabled) return {1.0f, 1.0f};
  return ScalesOfShape(BounceShape(phase, settings.Easing), settings.Amplitude);
}

BounceScales BounceScalesNow(double phase, const BounceSettings& settings) {
  if (!settings.Enabled) return {1.0f, 1.0f};
  // The shape depends on the phase and the easing only; compared bit for
  // bit, so a NaN phase is a key like any other.
  BounceShapeMemo& memo = Beat().bounceShape;
  if (!memo.valid || std::memcmp(&memo.phase, &phase, sizeof(double)) != 0 || memo.easing != settings.Easing)
    memo = {phase, settings.Easing, true, BounceShape(phase, settings.Easing)};
  return ScalesOfShape(memo.shape, settings.Amplitude);
}

BounceScales CurrentBounceAmount() {
  BounceSettings settings = Beat().PluginBounceSettings;
  settings.Enabled = true;
  return BounceScalesNow(Beat().BeatPhase, settings);
}

}  // namespace beat
