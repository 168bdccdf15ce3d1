/*
 * Tests the route geometry the taxi steers by. It covers projecting a map point onto a polyline
 * route (distance along it, signed sideways offset, heading), finding the nearest point on it,
 * finding the point at a given distance along it, its horizontal length, the points sampled ahead
 * of the cab shifted by a pass, and choosing a sideways offset window. Fixed cases pin down the
 * route's ends, repeated points and ties between legs. Two seeded random property tests check that
 * PointAlongRoute and ProjectOntoPolyline undo each other, and that NearestPointOnPolyline matches
 * dense brute-force sampling.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "taxi/pass_profile.h"
#include "taxi/route_ahead.h"
#include "taxi/route_geometry.h"

using namespace taxi;

namespace {

using taxi::Vec2;
using taxi::Vec3;

// A straight 30 m route north; the route-ahead tests read points from it every 2 m.
const std::vector<Vec3> kStraight = {{0, 0, 0}, {0, 30, 0}};
// A right-angle bend: north for 10 m, then east for 10 m, climbing on the
// second leg.
const std::vector<Vec3> kBend = {{0, 0, 0}, {0, 10, 0}, {10, 10, 2}};
// The same bend with its first and last points given twice, as a controller
// may send the cab's own position as a route point.
const std::vector<Vec3> kBendRepeatedEnds = {{0, 0, 0}, {0, 0, 0}, {0, 10, 0}, {10, 10, 2}, {10, 10, 2}};

// Lateral is positive to the left of travel: on the northward first leg, x = -2 gives 2 and x =
// 1.5 gives -1.5. Before the start and past the end the end legs run on straight. So (0, -3) has
// along -3, and (15, 10) has along 10 + 10 + 5 = 25. Repeated points add no length.
TEST(ProjectOntoPolyline, EdgeCases) {
  struct Case {
    const char* name;
    const std::vector<Vec3>* route;
    Vec2 point;
    float along, lateral;
    Vec2 direction;
  } cases[] = {
      {"3 m before the start", &kBend, {0, -3}, -3, 0, {0, 1}},
      {"3 m before a repeated start", &kBendRepeatedEnds, {0, -3}, -3, 0, {0, 1}},
      {"left of the first leg", &kBend, {-2, 4}, 4, 2, {0, 1}},
      {"right of the first leg", &kBend, {1.5f, 4}, 4, -1.5f, {0, 1}},
      {"5 m past the end", &kBend, {15, 10}, 25, 0, {1, 0}},
      {"5 m past a repeated end", &kBendRepeatedEnds, {15, 10}, 25, 0, {1, 0}},
      {"past the end and to the left", &kBend, {13, 11}, 23, 1, {1, 0}},
      // (5, 5) is 5 m from both legs: the first one wins.
      {"equally far from both legs", &kBend, {5, 5}, 5, -5, {0, 1}},
      {"a little nearer the second leg", &kBend, {5, 5.1f}, 15, -4.9f, {1, 0}},
      {"on the corner", &kBend, {0, 10}, 10, 0, {0, 1}},
  };
  for (const Case& c : cases) {
    const taxi::PolylineProjection p = taxi::ProjectOntoPolyline(*c.route, c.point);
    EXPECT_NEAR(p.along, c.along, 1e-5f) << c.name;
    EXPECT_NEAR(p.lateral, c.lateral, 1e-5f) << c.name;
    EXPECT_NEAR(p.direction.x, c.direction.x, 1e-6f) << c.name;
    EXPECT_NEAR(p.direction.y, c.direction.y, 1e-6f) << c.name;
  }
}

// An empty route, a single point, and points only 0.0005 m apart sideways with a vertical rise all
// lack a usable segment. Both functions then report along 0, a distance of 1e9 and a northward
// direction.
TEST(ProjectOntoPolyline, NoUsableSegmentGivesTheDefaults) {
  const std::vector<std::vector<Vec3>> routes = {{}, {{1, 2, 3}}, {{1, 2, 3}, {1, 2.0005f, 3}, {1, 2, 9}}};
  for (const auto& route : routes) {
    const taxi::PolylineProjection p = taxi::ProjectOntoPolyline(route, {4, 4});
    EXPECT_EQ(p.along, 0.0f);
    EXPECT_EQ(p.lateral, 1e9f);
    EXPECT_EQ(p.direction.x, 0.0f);
    EXPECT_EQ(p.direction.y, 1.0f);
    const taxi::PolylineNearest n = taxi::NearestPointOnPolyline(route, {4, 4});
    EXPECT_EQ(n.along, 0.0f);
    EXPECT_EQ(n.distance, 1e9f);
  }
}

// Unlike the projection, the nearest point stays on the route. (0, -3) is 3 m from the start. (13,
// 14) is sqrt(3² + 4²) = 5 m from the end (10, 10), at along 20.
TEST(NearestPointOnPolyline, EndsAreNotExtended) {
  taxi::PolylineNearest n = taxi::NearestPointOnPolyline(kBend, {0, -3});
  EXPECT_FLOAT_EQ(n.along, 0.0f);
  EXPECT_FLOAT_EQ(n.distance, 3.0f);
  n = taxi::NearestPointOnPolyline(kBend, {13, 14});
  EXPECT_FLOAT_EQ(n.along, 20.0f);
  EXPECT_FLOAT_EQ(n.distance, 5.0f);
  EXPECT_FLOAT_EQ(n.direction.x, 1.0f);
  // Equally far from both legs: the first one wins here too.
  n = taxi::NearestPointOnPolyline(kBend, {5, 5});
  EXPECT_FLOAT_EQ(n.along, 5.0f);
  EXPECT_FLOAT_EQ(n.distance, 5.0f);
}

// Distance is clamped at the start but runs on past the end at the last height. s = 30 is 10 m
// east of (10, 10), at height 2. Height follows the distance: at s = 15, halfway up the second
// leg, z = 1. Points that only differ in height give that last point and the default northward
// direction.
TEST(PointAlongRoute, EdgeCases) {
  struct Case {
    const char* name;
    std::vector<Vec3> route;
    float s;
    Vec3 point;
    Vec2 direction;
  } cases[] = {
      {"before the start", kBend, -5, {0, 0, 0}, {0, 1}},
      {"on the first leg", kBend, 4, {0, 4, 0}, {0, 1}},
      {"the corner", kBend, 10, {0, 10, 0}, {0, 1}},
      {"climbing the second leg", kBend, 15, {5, 10, 1}, {1, 0}},
      {"the end", kBend, 20, {10, 10, 2}, {1, 0}},
      {"10 m past the end at the last height", kBend, 30, {20, 10, 2}, {1, 0}},
      {"past a repeated end", kBendRepeatedEnds, 30, {20, 10, 2}, {1, 0}},
      {"before a repeated start", kBendRepeatedEnds, -5, {0, 0, 0}, {0, 1}},
      {"two identical points", {{3, 4, 5}, {3, 4, 6}}, 1, {3, 4, 6}, {0, 1}},
      {"a single point", {{3, 4, 5}}, 7, {3, 4, 5}, {0, 1}},
      {"no point", {}, 7, {0, 0, 0}, {0, 1}},
  };
  for (const Case& c : cases) {
    const taxi::RoutePosition r = taxi::PointAlongRoute(c.route, c.s);
    EXPECT_NEAR(r.point.x, c.point.x, 1e-5f) << c.name;
    EXPECT_NEAR(r.point.y, c.point.y, 1e-5f) << c.name;
    EXPECT_NEAR(r.point.z, c.point.z, 1e-5f) << c.name;
    EXPECT_EQ(r.direction.x, c.direction.x) << c.name;
    EXPECT_EQ(r.direction.y, c.direction.y) << c.name;
  }
}

// The second leg of kBend climbs 2 m but still counts 10 m, so only x and y make up the length.
TEST(PolylineLength, HorizontalOnly) {
  EXPECT_FLOAT_EQ(taxi::PolylineLength(kBend), 20.0f);
  EXPECT_FLOAT_EQ(taxi::PolylineLength(kBendRepeatedEnds), 20.0f);
  EXPECT_EQ(taxi::PolylineLength(std::vector<Vec3>{{3, 4, 5}, {3, 4, 6}}), 0.0f);
  EXPECT_EQ(taxi::PolylineLength(std::vector<Vec3>{{3, 4, 5}}), 0.0f);
}

// Polylines of 2 to 24 points, some repeated or 0.0005 m apart. Every segment
// heads within 70 degrees of one direction, so the polyline never comes back
// near itself and every point has one closest place on it.
std::vector<Vec3> RandomPolyline(std::mt19937& rng) {
  std::uniform_int_distribution<int32_t> count(2, 24);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float heading = unit(rng) * 6.2831853f;
  std::vector<Vec3> p(1, Vec3{unit(rng) * 100 - 50, unit(rng) * 100 - 50, unit(rng) * 10});
  const int32_t n = count(rng);
  while (static_cast<int32_t>(p.size()) < n) {
    const Vec3 last = p.back();
    // About 15 % of steps repeat the last point, 10 % move 0.0005 m while rising 0.5 m, and the
    // rest go 0.5 to 15.5 m in some direction.
    const float kind = unit(rng);
    if (kind < 0.15f) {
      p.push_back(last);
    } else if (kind < 0.25f) {
      p.push_back({last.x + 0.0005f, last.y, last.z + 0.5f});
    } else {
      // Half of the 2.44 rad spread is about 70 degrees either side of the heading.
      const float a = heading + (unit(rng) - 0.5f) * 2.44f;
      const float len = 0.5f + unit(rng) * 15.0f;
      p.push_back({last.x + len * std::cos(a), last.y + len * std::sin(a), last.z + (unit(rng) - 0.5f) * 2.0f});
    }
  }
  return p;
}

TEST(RouteGeometryProperties, PointAlongRouteProjectsBackOntoItsDistance) {
  // A fixed seed makes every run draw the same polylines, so a failure repeats.
  std::mt19937 rng(20240533u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int32_t route = 0; route < 300; ++route) {
    const std::vector<Vec3> p = RandomPolyline(rng);
    const float total = taxi::PolylineLength(p);
    if (total < 0.01f) continue;  // nothing to walk along
    for (int32_t k = 0; k < 40; ++k) {
      // Also past the end, where the last segment goes on straight.
      const float s = unit(rng) * (total + 5.0f);
      const taxi::RoutePosition q = taxi::PointAlongRoute(p, s);
      const taxi::PolylineProjection back = taxi::ProjectOntoPolyline(p, {q.point.x, q.point.y});
      // 1e-3 m covers float rounding over routes of up to about 350 m.
      ASSERT_NEAR(back.along, s, 1e-3f) << "route " << route << " s " << s;
      ASSERT_NEAR(back.lateral, 0.0f, 1e-3f) << "route " << route << " s " << s;
      ASSERT_NEAR(back.direction.x, q.direction.x, 1e-3f);
      ASSERT_NEAR(back.direction.y, q.direction.y, 1e-3f);
    }
  }
}

TEST(RouteGeometryProperties, NearestPointAgreesWithDenseSamples) {
  std::mt19937 rng(7331u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int32_t route = 0; route < 200; ++route) {
    const std::vector<Vec3> p = RandomPolyline(rng);
    if (taxi::PolylineLength(p) < 0.01f) continue;
    for (int32_t k = 0; k < 20; ++k) {
      const Vec2 q{unit(rng) * 300 - 150, unit(rng) * 300 - 150};
      // Brute force: the least distance from q to 401 evenly spaced samples on each segment,
      // computed in doubles.
      double brute = 1e30;
      for (size_t i = 0; i + 1 < p.size(); ++i)
        for (int32_t j = 0; j <= 400; ++j) {
          const double f = j / 400.0;
          const double x = p[i].x + f * (p[i + 1].x - p[i].x) - q.x;
          const double y = p[i].y + f * (p[i + 1].y - p[i].y) - q.y;
          brute = std::min(brute, std::sqrt(x * x + y * y));
        }
      const taxi::PolylineNearest n = taxi::NearestPointOnPolyline(p, q);
      // Samples lie at most 15.5/400 m apart, so one is within 0.02 m of the
      // nearest point.
      ASSERT_LE(n.distance, brute + 2e-3) << "route " << route;
      ASSERT_GE(n.distance, brute - 0.02 - 2e-3) << "route " << route;
      // The along it reports leads to a point that far away.
      const taxi::RoutePosition at = taxi::PointAlongRoute(p, n.along);
      // Walking back to the reported along must land on a point exactly that far from q. This ties
      // the two results together.
      ASSERT_NEAR(std::hypot(at.point.x - q.x, at.point.y - q.y), n.distance, 2e-3) << "route " << route;
    }
  }
}

TEST(BuildRouteAhead, PointsEveryTwoMetresUpToTheLength) {
  const taxi::TaxiPassState none;
  std::vector<Vec3> out;
  taxi::BuildRouteAhead(kStraight, {0.2f, 5, 1}, none, 10, out);
  // The cab projects to along 5 on the route. After its own position come points at along 7, 9,
  // 11, 13 and 15, the last one 10 m ahead.
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0].x, 0.2f);  // the cab itself, not its place on the route
  EXPECT_EQ(out[0].z, 1.0f);
  for (size_t i = 1; i < out.size(); ++i) {
    EXPECT_FLOAT_EQ(out[i].x, 0.0f) << i;
    EXPECT_FLOAT_EQ(out[i].y, 5.0f + 2.0f * i) << i;
  }
  // The route ends after 4 m: two points of it.
  taxi::BuildRouteAhead(kStraight, {0, 26, 0}, none, 10, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_FLOAT_EQ(out[2].y, 30.0f);
}

// The cab is at along 19, 1 m before the end. The only point after it lies 2 m past the end: along
// 22, x = 12, at the last height.
TEST(BuildRouteAhead, NearTheEndGoesTwoMetresBeyondIt) {
  const taxi::TaxiPassState none;
  std::vector<Vec3> out;
  taxi::BuildRouteAhead(kBend, {9, 10, 2}, none, 10, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].x, 9.0f);
  EXPECT_FLOAT_EQ(out[1].x, 12.0f);
  EXPECT_FLOAT_EQ(out[1].y, 10.0f);
  EXPECT_FLOAT_EQ(out[1].z, 2.0f);
}

TEST(BuildRouteAhead, ShiftsEachPointByTheOffsetItWillHaveThere) {
  taxi::TaxiPassState pass;
  pass.state = taxi::kPassOut;
  pass.targetOffset = 3;
  // The pass moves 3 m sideways over 8 m, and 2 m of that move are already driven.
  pass.profile = taxi::PlanMinimumJerkProfile(0, 0, 0, 3, 8);
  pass.progress = 2;
  std::vector<Vec3> out;
  taxi::BuildRouteAhead(kStraight, {0, 5, 0}, pass, 10, out);
  ASSERT_EQ(out.size(), 6u);
  // Left of a route heading +y is -x.
  EXPECT_FLOAT_EQ(out[1].x, -taxi::PassOffsetAt(pass, 2));
  EXPECT_NEAR(out[1].x, -1.5f, 1e-5f);  // halfway through the 8 m move
  EXPECT_NEAR(out[3].x, -3.0f, 1e-5f);  // the move is over 6 m ahead
  EXPECT_NEAR(out[5].x, -3.0f, 1e-5f);
  EXPECT_FLOAT_EQ(out[5].y, 15.0f);
}

// Window 0 covers every stretch tried but is narrower than 2 m, so it is skipped. Window 1 takes a
// stretch from 9.5 although it starts at 10. A stretch from 9.4, or one ending at 40.5, falls
// through to window 2. Stretches reaching outside 0 to 60 find no window.
TEST(FindRoutePoint, FirstWindowThatCoversTheStretch) {
  const std::vector<taxi::LateralOffsetWindow> windows = {{0, 50, 1.9f}, {10, 40, -3}, {0, 60, 2.5f}};
  struct Case {
    float from, to;
    float offset;  // 0: none found
  } cases[] = {
      {9.5f, 40, -3}, {20, 40, -3}, {9.4f, 40, 2.5f}, {9.5f, 40.5f, 2.5f}, {5, 61, 0}, {-1, 10, 0},
  };
  for (const Case& c : cases) {
    const auto w = taxi::FindRoutePoint(windows, c.from, c.to);
    if (c.offset == 0) {
      EXPECT_FALSE(w.has_value()) << c.from << " " << c.to;
    } else {
      ASSERT_TRUE(w.has_value()) << c.from << " " << c.to;
      EXPECT_EQ(w->offset, c.offset) << c.from << " " << c.to;
    }
  }
  // A window of less than 2 m sideways is never a lane.
  const std::vector<taxi::LateralOffsetWindow> narrow = {{0, 100, 1.99f}, {0, 100, -1.5f}};
  EXPECT_FALSE(taxi::FindRoutePoint(narrow, 5, 10).has_value());
}

}  // namespace
