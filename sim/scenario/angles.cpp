/*
 * Sine, cosine and the arctangent from arithmetic and square roots alone: SinCos folds the angle
 * into [-pi/2, pi/2] and sums ten Taylor terms of each, and Atan2 picks the quadrant around a
 * series arctangent.
 */
#include "sim/scenario/angles.h"

#include <cmath>

namespace scenario {
namespace {

constexpr double kPi = 3.14159265358979323846, kTwoPi = 2.0 * kPi;

double Atan(double z) {
  // For |z| > 1 it works on 1/z and returns ±pi/2 - atan(1/z), so the series never sees an
  // argument above 1.
  const bool invert = std::fabs(z) > 1.0;
  double t = invert ? 1.0 / z : z;
  // Two halvings of the angle bring it below pi/16.
  t = t / (1.0 + std::sqrt(1.0 + t * t));
  t = t / (1.0 + std::sqrt(1.0 + t * t));
  const double t2 = t * t;
  double series = 0.0;
  // Horner form of (t - t^3/3 + ... + t^21/21) / t; the factor 4 below undoes the two halvings.
  for (int k = 21; k >= 1; k -= 2) series = 1.0 / k - t2 * series;
  const double r = 4.0 * t * series;
  return invert ? (z > 0 ? kPi / 2 : -kPi / 2) - r : r;
}

}  // namespace

void SinCos(double angle, double& sine, double& cosine) {
  double x = angle - kTwoPi * std::nearbyint(angle / kTwoPi);  // [-pi, pi]
  double sign = 1.0;
  // sin(pi - x) = sin x and cos(pi - x) = -cos x.
  if (x > kPi / 2) {
    x = kPi - x;
    sign = -1.0;
  } else if (x < -kPi / 2) {
    x = -kPi - x;
    sign = -1.0;
  }
  const double x2 = x * x;
  double s = 0.0, c = 0.0, termS = x, termC = 1.0;
  for (int k = 1; k <= 10; ++k) {
    s += termS;
    c += termC;
    termS *= -x2 / ((2.0 * k) * (2.0 * k + 1.0));
    termC *= -x2 / ((2.0 * k - 1.0) * (2.0 * k));
  }
  sine = s;
  cosine = sign * c;
}

double Atan2(double y, double x) {
  if (x > 0) return Atan(y / x);
  if (x < 0) return Atan(y / x) + (y >= 0 ? kPi : -kPi);
  return y > 0 ? kPi / 2 : y < 0 ? -kPi / 2 : 0.0;
}

}  // namespace scenario
