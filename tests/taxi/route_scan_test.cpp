#include "taxi/route_scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using taxi::RouteScanResult;
using taxi::TaxiAgent;
using taxi::Vec3;

// A straight route heading +y with the cab at its start; left is -x.
const std::vector<Vec3> kRoute = {{0, 0, 0}, {0, 200, 0}};

TaxiAgent Car(float ahead, float lateral, taxi::Vec2 velocity = {}, int32_t id = 5) {
  TaxiAgent a;
  a.position = {-lateral, ahead, 0};
  a.velocity = velocity;
  a.forward = {0, 1};
  a.model = 150;
  a.agentId = id;
  return a;
}

TaxiAgent Ped(float ahead, float lateral, taxi::Vec2 velocity = {}) {
  TaxiAgent a = Car(ahead, lateral, velocity, 100007);
  a.ped = true;
  a.halfWidth = a.halfLength = 0.4f;
  a.forward = {0, 0};
  a.model = 9;
  return a;
}

RouteScanResult Scan(const TaxiAgent& a, float speed = 10, taxi::Vec2 forward = {0, 1}) {
  const TaxiAgent agents[] = {a};
  return taxi::ScanRouteObstacles(kRoute, {0, 0, 0}, speed, agents, forward.x, forward.y);
}

TEST(ScanRouteObstacles, CapsAgainstTheirClosedForms) {
  TaxiAgent braking = Car(20, 0, {0, 10});
  braking.braking = 8;
  struct Case {
    const char* name;
    TaxiAgent agent;
    float cap, gap;
    bool stationary, ped, predicted;
  } cases[] = {
      // Bumper to bumper 15 m: stop 5 m short after 1.5 s at 3.5 m/s^2.
      {"parked car 20 m ahead", Car(20, 0), std::sqrt(7.0f * 10 + 27.5625f) - 5.25f, 15, false, false, false},
      {"parked car, gap 6 m", Car(11, 0), std::sqrt(7.0f * 1 + 27.5625f) - 5.25f, 6, true, false, false},
      {"parked car, gap 6.1 m", Car(11.1f, 0), std::sqrt(7.0f * 1.1f + 27.5625f) - 5.25f, 6.1f, false, false, false},
      {"parked car at the lane's edge", Car(20, 2.6f), std::sqrt(7.0f * 10 + 27.5625f) - 5.25f, 15, false, false,
       false},
      // Its own stopping distance at 6 m/s^2 is room for the cab.
      {"car ahead at 6 m/s", Car(20, 0, {0, 6}), std::sqrt(7.0f * (36.0f / 12 + 10) + 27.5625f) - 5.25f, 15, false,
       false, false},
      {"car ahead at 10 m/s braking hard", braking, std::sqrt(7.0f * 10 + 27.5625f) - 5.25f, 15, false, false, false},
      {"car 2 m ahead: nothing left", Car(7, 0), 0, 2, true, false, false},
      {"ped standing 10 m ahead", Ped(10, 0), std::sqrt(7.0f * (10 - 2.9f - 3)), 7.1f, false, true, false},
      {"ped walking on ahead", Ped(10, 0, {0, 1}), std::sqrt(1 + 7.0f * (10 - 2.9f - 3)), 7.1f, false, true, false},
      // Crossing from the right at 1.5 m/s, it reaches the lane's edge 15 m
      // ahead after 1.5 s.
      {"ped crossing 15 m ahead", Ped(15, -4.05f, {-1.5f, 0}), std::sqrt(7.0f * (15 - 2.9f - 3)), 12.1f, false, true,
       true},
  };
  for (const Case& c : cases) {
    const RouteScanResult r = Scan(c.agent);
    EXPECT_TRUE(r.limited) << c.name;
    EXPECT_NEAR(r.cap, c.cap, 1e-4f) << c.name;
    EXPECT_NEAR(r.gap, c.gap, 1e-4f) << c.name;
    EXPECT_EQ(r.stationary, c.stationary) << c.name;
    EXPECT_EQ(r.ped, c.ped) << c.name;
    EXPECT_EQ(r.predicted, c.predicted) << c.name;
    EXPECT_EQ(r.model, c.agent.model) << c.name;
    EXPECT_EQ(r.agentId, c.agent.agentId) << c.name;
    if (c.predicted) {
      EXPECT_EQ(r.obstacleSpeed, 0.0f) << c.name;
    }
  }
  EXPECT_NEAR(Scan(Car(20, 0)).cap, 4.63f, 0.01f);
}

TEST(ScanRouteObstacles, WhatIsNotAnObstacle) {
  struct Case {
    const char* name;
    TaxiAgent agent;
    float speed;
  } cases[] = {
      {"nothing within the lane", Car(20, 2.7f), 10},
      {"in the lane 2 m ahead of the cab's centre", Car(2, 0), 10},
      {"beyond the look range", Car(35, 0), 10},  // 100 / 7 + 20 = 34.3 m
      {"on a bridge above", Car(20, 0), 10},
      // Level with the cab one lane over and drifting toward it, but going
      // the route's way: not a crossing.
      {"alongside going the same way", Car(1, 3, {2, 10}), 10},
      {"crossing too slowly", Ped(15, -4.05f, {-1, 0}), 10},
      // At 10 m/s the cab is past the point before the ped gets there.
      {"crossing where the cab has already gone", Ped(4, -3, {-1, 0.5f}), 10},
  };
  cases[3].agent.position.z = 4.5f;
  for (const Case& c : cases) {
    const RouteScanResult r = Scan(c.agent, c.speed);
    EXPECT_FALSE(r.limited) << c.name;
    EXPECT_EQ(r.cap, 1e9f) << c.name;
    EXPECT_EQ(r.agentId, -1) << c.name;
  }
  // The same car alongside moving across the lane is predicted, and so is
  // the ped for a cab at 2 m/s.
  EXPECT_TRUE(Scan(Car(1, 3, {6, 4})).predicted);
  EXPECT_TRUE(Scan(Ped(4, -3, {-1, 0.5f}), 2).predicted);
  // Too short a route finds nothing.
  const TaxiAgent agents[] = {Car(20, 0)};
  const std::vector<Vec3> single = {{0, 0, 0}};
  EXPECT_FALSE(taxi::ScanRouteObstacles(single, {0, 0, 0}, 10, agents, 0, 1).limited);
}

// Where the route bends away, what stands right in front of the nose still
// counts; with no heading given it does not.
TEST(ScanRouteObstacles, StraightAheadOfTheNose) {
  TaxiAgent a = Car(0, 0);
  a.position = {6, 0, 0};  // 6 m off the route, 6 m ahead along the cab's +x heading
  RouteScanResult r = Scan(a, 10, {1, 0});
  EXPECT_TRUE(r.limited);
  EXPECT_NEAR(r.gap, 1.0f, 1e-5f);
  EXPECT_FALSE(r.predicted);
  EXPECT_FALSE(Scan(a, 10, {0, 0}).limited);
  a.position = {11, 0, 0};  // past half-length + 8
  EXPECT_FALSE(Scan(a, 10, {1, 0}).limited);
}

TEST(ScanRouteObstacles, TheWorstObstacleAndTheNearestAhead) {
  const TaxiAgent agents[] = {Car(30, 0, {}, 1), Car(12, 5, {}, 2), Car(15, 0, {}, 3), Ped(40, 0)};
  const RouteScanResult r = taxi::ScanRouteObstacles(kRoute, {0, 0, 0}, 15, agents, 0, 1);
  EXPECT_EQ(r.agentId, 3);
  EXPECT_NEAR(r.gap, 10.0f, 1e-5f);
  // Nearest ahead within 6 m of the route, whatever it is.
  EXPECT_EQ(r.nearestModel, 150);
  EXPECT_NEAR(r.nearestAhead, 12.0f, 1e-5f);
  EXPECT_NEAR(r.nearestLateral, 5.0f, 1e-5f);
  const RouteScanResult none = taxi::ScanRouteObstacles(kRoute, {0, 0, 0}, 15, {}, 0, 1);
  EXPECT_EQ(none.nearestModel, -1);
  EXPECT_EQ(none.nearestAhead, -1.0f);
  EXPECT_EQ(none.nearestLateral, -1.0f);
}

}  // namespace
