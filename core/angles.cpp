#include "core/angles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace core {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTanPiOver12 = 0.26794919243112270;
constexpr double kSqrt3 = 1.7320508075688772;

constexpr double kTwoPi = 2.0 * kPi;

// x mod y for finite x >= 0 and y > 0, exactly: the remainder of the two
// significands worked out bit by bit, as a long division does. A corrupt
// heading of 1e30 from the game then still gives a sine, and the same one
// on every host, where x - y * floor(x / y) loses every bit of x above 2^53.
double ExactModulo(double x, double y) {
  if (x < y) return x;
  int ex = 0, ey = 0;
  // x = mx * 2^(ex - 53), y = my * 2^(ey - 53), both significands below 2^53.
  const auto mx = static_cast<uint64_t>(std::ldexp(std::frexp(x, &ex), 53));
  const auto my = static_cast<uint64_t>(std::ldexp(std::frexp(y, &ey), 53));
  uint64_t r = mx % my;
  for (int shift = ex - ey; shift > 0; --shift) r = (r << 1) % my;
  return std::ldexp(static_cast<double>(r), ey - 53);
}

// Into [-pi, pi]. Below three half turns the same as subtracting whole turns.
double Reduce(double x) {
  double r = ExactModulo(std::fabs(x), kTwoPi);
  // Exact: r lies between pi and 2 pi.
  if (r > kPi) r -= kTwoPi;
  return x < 0.0 ? -r : r;
}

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
  // The series may round a hair past 1 near a quarter turn.
  return std::clamp(SineSeries(x), -1.0, 1.0);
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
