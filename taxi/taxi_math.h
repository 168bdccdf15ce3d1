#pragma once
// The taxi's trigonometry, worked in double precision and rounded to float
// once. The DLL's runtime answers the float functions from the x87's
// transcendental instructions, whose extended precision the double
// functions of a C library match to a float's last bit; the float functions
// of the host's C library are a bit off often enough to steer a cab
// differently on the two builds.
#include <cmath>

namespace taxi {

inline float Sin(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
inline float Cos(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }
inline float Atan2(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}
// The arc tangent as the x87 takes it: the angle of (v, 1).
inline float Atan(float v) { return static_cast<float>(std::atan2(static_cast<double>(v), 1.0)); }
// The arc cosine of c in [-1, 1]: the angle of (sqrt(1 - c^2), c).
inline float Acos(float c) {
  const double d = c;
  return static_cast<float>(std::atan2(std::sqrt((1.0 - d) * (1.0 + d)), d));
}

}  // namespace taxi
