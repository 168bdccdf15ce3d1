#include "taxi/look_ahead_steering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using taxi::Vec3;

constexpr float kPi = std::numbers::pi_v<float>;
const std::vector<Vec3> kNorth = {{0, 0, 0}, {0, 10, 0}};

// Facing east on a route that heads north: a quarter turn to the left to make.
TEST(SteerTowardLookAhead, TurnRateCapsBySpeed) {
  struct Case {
    float speed, want;
  } cases[] = {{0.5f, 0}, {0, 0}, {-1.5f, 0}, {0.51f, 2.2f}, {1, 2.2f}, {3, 2}, {20, 0.3f}};
  const taxi::TaxiPassState none;
  for (const Case& c : cases)
    EXPECT_NEAR(taxi::SteerTowardLookAhead(kNorth, {0, 1, 0}, 1, 0, c.speed, none), c.want, 1e-6f) << c.speed;
  // Facing west: the same turn to the right.
  EXPECT_NEAR(taxi::SteerTowardLookAhead(kNorth, {0, 1, 0}, -1, 0, 3, none), -2.0f, 1e-6f);
}

TEST(SteerTowardLookAhead, AimsAtThePointAhead) {
  const taxi::TaxiPassState none;
  struct Case {
    const char* name;
    std::vector<Vec3> route;
    Vec3 cab;
    float speed, want;
  } cases[] = {
      {"on the line", kNorth, {0, 2, 0}, 5, 0},
      {"too short a route", {{0, 0, 0}}, {1, 2, 0}, 5, 0},
      // 1 m right of the line at 5 m/s: the point 4.5 m ahead on it.
      {"1 m right of the line", kNorth, {1, 2, 0}, 5, 2.5f * std::atan2(1.0f, 4.5f)},
      // 2 m before the end at 10 m/s: 9 m ahead lies 7 m past the end.
      {"near the end", kNorth, {1, 8, 0}, 10, 2.5f * std::atan2(1.0f, 9.0f)},
      // A last segment without a direction cannot be carried on: the point
      // stays at the end.
      {"slowly near the end", kNorth, {1, 8, 0}, 2, 2.5f * std::atan2(1.0f, 3.5f)},
      {"slowly near the end of a route ending in a repeated point", {{0, 0, 0}, {0, 10, 0}, {0, 10, 0}}, {1, 8, 0}, 2,
       2.5f * std::atan2(1.0f, 2.0f)},
      // Within 0.5 m of the end of such a route there is nothing to aim at.
      {"at the end of a route ending in a repeated point", {{0, 0, 0}, {0, 10, 0}, {0, 10, 0}}, {0.3f, 9.8f, 0}, 10,
       0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(taxi::SteerTowardLookAhead(c.route, c.cab, 0, 1, c.speed, none), c.want, 1e-5f) << c.name;

  // Around a bend to the right.
  const std::vector<Vec3> bend = {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}};
  EXPECT_LT(taxi::SteerTowardLookAhead(bend, {0, 9, 0}, 0, 1, 4, none), -1.0f);
}

TEST(SteerTowardLookAhead, FollowsThePassOffset) {
  // Beside a blocker, 1 m to the left of the route: the cab on the route
  // line turns left toward it.
  taxi::TaxiPassState beside;
  beside.state = taxi::kPassBeside;
  beside.targetOffset = 1;
  EXPECT_NEAR(taxi::SteerTowardLookAhead(kNorth, {0, 2, 0}, 0, 1, 5, beside), 2.5f * std::atan2(1.0f, 4.5f), 1e-5f);
  beside.targetOffset = -1;
  EXPECT_NEAR(taxi::SteerTowardLookAhead(kNorth, {0, 2, 0}, 0, 1, 5, beside), -2.5f * std::atan2(1.0f, 4.5f), 1e-5f);
}

TEST(WrapAngle, IntoMinusPiToPi) {
  struct Case {
    float angle, want;
  } cases[] = {{0, 0},           {1, 1},
               {kPi + 0.1f, -kPi + 0.1f}, {-kPi - 0.1f, kPi - 0.1f},
               {5, 5 - 2 * kPi}, {-10, -10 + 4 * kPi},
               {100, 100 - 32 * kPi}};
  for (const Case& c : cases) EXPECT_NEAR(taxi::WrapAngle(c.angle), c.want, 1e-4f) << c.angle;
  // Far out or not a number at all, it still comes back.
  for (const float far : {1e30f, -3e20f, 123456.7f, -1000.0f}) EXPECT_LE(std::fabs(taxi::WrapAngle(far)), kPi) << far;
  EXPECT_TRUE(std::isnan(taxi::WrapAngle(std::numeric_limits<float>::infinity())));
  EXPECT_TRUE(std::isnan(taxi::WrapAngle(-std::numeric_limits<float>::infinity())));
  EXPECT_TRUE(std::isnan(taxi::WrapAngle(std::numeric_limits<float>::quiet_NaN())));
}

}  // namespace
