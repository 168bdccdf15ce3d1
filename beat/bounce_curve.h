#pragma once
// The one squash-and-stretch curve: a beat phase and a copy of the bounce
// settings give a scale pair. Runs per rendered object per frame, so it
// allocates nothing and reads nothing but its arguments.
#include "beat/bounce_settings.h"

namespace beat {

// Horizontal multiplies the two ground-plane axes of a frame, vertical its up
// axis. On the beat: (1 + A, 1 - A); half a beat away: (1 - A, 1 + A).
struct BounceScales {
  float horizontal;
  float vertical;
};

// The out-bounce easing curve (0 -> 0, 1 -> 1) used by easing 3.
double BounceEase(double x);

// phase: 0.5 is on the beat; any real number, non-finite counts as 0.
BounceScales ComputeBounceScales(double phase, const BounceSettings& settings);
// The same pair, with the curve's shape at the phase kept in the beat state:
// every object drawn in a frame asks at the same phase, most with an
// amplitude of their own.
BounceScales BounceScalesNow(double phase, const BounceSettings& settings);

// The pair of the present moment: the curve over BeatPhase and the process-wide
// settings with Enabled forced on. Whether an object bounces at all is its
// caller's decision (class switches, amplitude, animation hold).
BounceScales CurrentBounceAmount();

}  // namespace beat
