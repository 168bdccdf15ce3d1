#pragma once
// Sine, cosine and the angle of a direction, computed by the project's own
// series in double precision: a heading or a point derived from one is the
// same float on every host. The game's x87 library and a desktop's correctly
// rounded one disagree on the last bit now and then, and a crowd that turns
// by a different last bit walks a different path.
namespace core {

// Within [-1, 1] for every finite angle, however large; NaN for NaN or an
// infinite angle.
double Sine(double radians);
double Cosine(double radians);
// The angle of (x, y) from the +x axis, in (-pi, pi]; 0 for (0, 0).
double Atan2(double y, double x);

inline float Sine(float radians) { return static_cast<float>(Sine(static_cast<double>(radians))); }
inline float Cosine(float radians) { return static_cast<float>(Cosine(static_cast<double>(radians))); }
inline float Atan2(float y, float x) {
  return static_cast<float>(Atan2(static_cast<double>(y), static_cast<double>(x)));
}

}  // namespace core
