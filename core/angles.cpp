#include "core/angles.h"

#include <cmath>

namespace core {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTanPiOver12 = 0.26794919243112270;
constexpr double kSqrt3 = 1.7320508075688772;

// Into [-pi, pi); exact enough for the few turns a heading makes.
double Reduce(double x) { return x - 2.0 * kPi * std::floor((x + kPi) / (2.0 * kPi)); }

// The series of the sine on [-pi/2, pi/2]: the 25th power's term is below
// 1e-19 there.
double SineSeries(double x) {
  const double x2 = x * x;
  double term = x, sum = x;
  for (int n = 1; n < 12; ++n) {
    term *= -x2 / ((2.0 * n) * (2.0 * n + 1.0));
    sum += term;
  }
  return sum;
}

// The series of the arctangent for |z| <= tan(pi/12): the 29th power's term
// is below 1e-17 there.
double AtanSeries(double z) {
  const double z2 = z * z;
  double power = z, sum = z;
  for (int n = 1; n < 14; ++n) {
    power *= -z2;
    sum += power / (2.0 * n + 1.0);
  }
  return sum;
}

double Atan(double z) {
  const bool negative = z < 0.0;
  if (negative) z = -z;
  double r;
  if (z > 1.0)
    r = kPi / 2.0 - Atan(1.0 / z);
  else if (z > kTanPiOver12)
    r = kPi / 6.0 + AtanSeries((z * kSqrt3 - 1.0) / (kSqrt3 + z));
  else
    r = AtanSeries(z);
  return negative ? -r : r;
}

}  // namespace

double Sine(double radians) {
  if (!std::isfinite(radians)) return std::nan("");
  double x = Reduce(radians);
  if (x > kPi / 2.0) x = kPi - x;
  if (x < -kPi / 2.0) x = -kPi - x;
  return SineSeries(x);
}

double Cosine(double radians) {
  if (!std::isfinite(radians)) return std::nan("");
  return Sine(Reduce(radians) + kPi / 2.0);
}

double Atan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return std::nan("");
  if (x > 0.0) return Atan(y / x);
  if (x < 0.0) return y >= 0.0 ? Atan(y / x) + kPi : Atan(y / x) - kPi;
  return y > 0.0 ? kPi / 2.0 : y < 0.0 ? -kPi / 2.0 : 0.0;
}

}  // namespace core
