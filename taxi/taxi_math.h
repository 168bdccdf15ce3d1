#pragma once
// The taxi's trigonometry by the project's own series (core/angles.h): a
// heading, a turn or a steering angle is the same float on every build,
// where the C libraries' float functions differ in the last bit now and
// then, and a cab that turns by a different last bit drives another line.
#include <cmath>

#include "core/angles.h"

namespace taxi {

inline float Sin(float a) { return core::Sine(a); }
inline float Cos(float a) { return core::Cosine(a); }
inline float Atan2(float y, float x) { return core::Atan2(y, x); }
// The arc tangent: the angle of (1, v).
inline float Atan(float v) { return static_cast<float>(core::Atan2(static_cast<double>(v), 1.0)); }
// The arc cosine of c in [-1, 1]: the angle of (c, sqrt(1 - c^2)).
inline float Acos(float c) {
  const double d = c;
  return static_cast<float>(core::Atan2(std::sqrt((1.0 - d) * (1.0 + d)), d));
}

}  // namespace taxi
