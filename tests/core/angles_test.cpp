#include "core/angles.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

// Over several turns either way, the series agree with the library to the
// last bits of a double.
TEST(Angles, SineAndCosineFollowTheLibraryOverSeveralTurns) {
  for (int i = -2000; i <= 2000; ++i) {
    const double a = i * 0.00731;
    SCOPED_TRACE(a);
    EXPECT_NEAR(core::Sine(a), std::sin(a), 1e-14);
    EXPECT_NEAR(core::Cosine(a), std::cos(a), 1e-14);
  }
  EXPECT_TRUE(std::isnan(core::Sine(std::nan(""))));
  EXPECT_TRUE(std::isnan(core::Cosine(INFINITY)));
}

// A corrupt heading from the game may be any float: the sine and cosine of
// a huge angle stay finite and within [-1, 1], and many whole turns added to
// an angle change it no more than the sum's own rounding.
TEST(Angles, HugeAnglesStayWithinOne) {
  for (const double big : {1e7, 1e17, 1e18, 1e30, static_cast<double>(FLT_MAX), 1e300, DBL_MAX}) {
    for (const double a : {big, -big}) {
      SCOPED_TRACE(a);
      for (const double v : {core::Sine(a), core::Cosine(a)}) {
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_LE(std::fabs(v), 1.0);
      }
      const float f = static_cast<float>(std::fmax(std::fmin(a, FLT_MAX), -FLT_MAX));
      EXPECT_LE(std::fabs(core::Sine(f)), 1.0f);
      EXPECT_LE(std::fabs(core::Cosine(f)), 1.0f);
    }
  }
  const double twoPi = 2.0 * 3.14159265358979323846;
  for (const double turns : {3.0, 1000.0, 1048576.0})
    for (const double a : {0.25, 1.0, -2.5}) {
      SCOPED_TRACE(turns);
      EXPECT_NEAR(core::Sine(a + turns * twoPi), std::sin(a), 1e-8);
      EXPECT_NEAR(core::Cosine(a - turns * twoPi), std::cos(a), 1e-8);
    }
  EXPECT_TRUE(std::isnan(core::Sine(-INFINITY)));
  EXPECT_TRUE(std::isnan(core::Cosine(std::nan(""))));
}

// Every quadrant, the axes and the origin; a float heading is at most one
// unit in the last place from the correctly rounded one.
TEST(Angles, Atan2CoversEveryQuadrantAndTheAxes) {
  struct Case {
    double y, x, expected;
  };
  const double pi = 3.14159265358979323846;
  for (const Case& c : {Case{0, 1, 0}, Case{1, 0, pi / 2}, Case{0, -1, pi}, Case{-1, 0, -pi / 2}, Case{0, 0, 0},
                        Case{1, 1, pi / 4}, Case{1, -1, 3 * pi / 4}, Case{-1, -1, -3 * pi / 4}, Case{-1, 1, -pi / 4},
                        Case{1e-12, -1, pi}, Case{-1e-12, -1, -pi}, Case{5, 1e-30, pi / 2}})
    EXPECT_NEAR(core::Atan2(c.y, c.x), c.expected, 1e-9) << c.y << "," << c.x;
  for (int i = 0; i < 720; ++i) {
    const double a = (i - 360) * 0.0087;
    const double y = 3.7 * std::sin(a), x = 3.7 * std::cos(a);
    EXPECT_NEAR(core::Atan2(y, x), std::atan2(y, x), 1e-14) << a;
    const float fy = static_cast<float>(y), fx = static_cast<float>(x);
    const float f = core::Atan2(fy, fx);
    const auto r = static_cast<float>(std::atan2(static_cast<double>(fy), static_cast<double>(fx)));
    EXPECT_LE(std::fabs(f - r), std::fabs(std::nextafter(r, 10.0f) - r)) << a;
  }
  EXPECT_TRUE(std::isnan(core::Atan2(std::nan(""), 1.0)));
}

}  // namespace
