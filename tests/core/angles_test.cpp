#include "core/angles.h"

#include <gtest/gtest.h>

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
