/*
 * Checks how a ped follows a floor path to a target one frame at a time. StepClubPathWalk reads
 * and updates a ClubPathWalk that persists between calls: the path, the waypoint index, the time
 * of the next move order, and the spot and time of the last progress. Arrival stops all of it.
 * Otherwise the walk skips waypoints already reached, gives a walk or run order at most every 600
 * ms, and rebuilds the path from the floor grid when the ped has not moved 0.28 m in over 4000 ms.
 */
#include "club/club_path_follow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "club/club_path.h"
#include "tests/support/club_floor_fixture.h"

namespace {

using club::Vec3;
using clubfloor::Cell;
using clubfloor::HandGrid;

// The cases put the horizontal limit between 0.44 and 0.46 m and the vertical one between 0.89 and
// 0.9 m.
TEST(IsAtClubPathTarget, WithinAcrossAndInHeight) {
  const Vec3 target{10.0f, 20.0f, 0.0f};
  struct Case {
    const char* name;
    Vec3 ped;
    bool arrived;
  } cases[] = {
      {"on it", target, true},
      {"0.44 m across", {10.44f, 20.0f, 0.0f}, true},
      {"0.46 m across", {10.0f, 19.54f, 0.0f}, false},
      {"0.89 m above", {10.0f, 20.0f, 0.89f}, true},
      {"0.9 m below", {10.0f, 20.0f, -0.9f}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(club::IsAtClubPathTarget(c.ped, target), c.arrived) << c.name;
}

struct WalkFixture : ::testing::Test {
  // A default grid, on which no path is found.
  const club::ClubFloorGrid noFloor;
  const Vec3 target{30.0f, 0.0f, 10.0f};
  club::ClubPathWalk walk;

  void SetUp() override {
    // Three waypoints along x, with progress last seen at the origin at time 1000.
    walk.path = {{1.0f, 0.0f, 10.0f}, {1.4f, 0.0f, 10.0f}, {3.0f, 0.0f, 10.0f}};
    walk.progressPos = {0.0f, 0.0f, 10.0f};
    walk.progressAt = 1000;
  }
};

// With progressAt 0 at time 90000 the ped would count as stuck, yet arrival (0.22 m across, 0.5 m
// up) comes first.
TEST_F(WalkFixture, ArrivedOrdersNothing) {
  walk.progressAt = 0;
  const club::ClubPathStep step = club::StepClubPathWalk(walk, noFloor, {29.8f, 0.1f, 10.5f}, target, false, 90000);
  EXPECT_TRUE(step.arrived);
  EXPECT_FALSE(step.order.has_value());
  EXPECT_FALSE(step.rebuilt);
  EXPECT_EQ(walk.nextOrderAt, 0u);
  EXPECT_EQ(walk.pathIndex, 0);
}

TEST_F(WalkFixture, AimsPastReachedWaypoints) {
  struct Case {
    const char* name;
    Vec3 ped;
    int32_t startIndex;
    int32_t index;
    Vec3 aim;
  } cases[] = {
      {"far from the first", {0.0f, 0.0f, 10.0f}, 0, 0, {1.0f, 0.0f, 10.0f}},
      {"within 0.5 m of the first", {0.6f, 0.0f, 10.0f}, 0, 1, {1.4f, 0.0f, 10.0f}},
      {"just outside 0.5 m of the first", {0.5f, 0.0f, 10.0f}, 0, 0, {1.0f, 0.0f, 10.0f}},
      {"within 0.5 m of the first and the second", {1.2f, 0.1f, 10.0f}, 0, 2, {3.0f, 0.0f, 10.0f}},
      {"the last reached", {3.2f, 0.0f, 10.0f}, 2, 3, {30.0f, 0.0f, 10.0f}},
      {"an index below zero starts at the first", {0.0f, 0.0f, 10.0f}, -5, 0, {1.0f, 0.0f, 10.0f}},
  };
  for (const Case& c : cases) {
    walk.pathIndex = c.startIndex;
    walk.nextOrderAt = 0;
    const club::ClubPathStep step = club::StepClubPathWalk(walk, noFloor, c.ped, target, false, 5000);
    EXPECT_EQ(walk.pathIndex, c.index) << c.name;
    ASSERT_TRUE(step.order.has_value()) << c.name;
    EXPECT_EQ(step.order->point.x, c.aim.x) << c.name;
  }
  walk.path.clear();
  walk.pathIndex = 0;
  walk.nextOrderAt = 0;
  const club::ClubPathStep straight = club::StepClubPathWalk(walk, noFloor, {0.0f, 0.0f, 10.0f}, target, false, 5000);
  ASSERT_TRUE(straight.order.has_value());
  EXPECT_EQ(straight.order->point.x, target.x);
}

// An order is due once now reaches nextOrderAt, which then moves 600 ms on: 5000 to 5600. Running
// changes the order's objective and move state.
TEST_F(WalkFixture, OrdersEvery600Ms) {
  walk.nextOrderAt = 5000;
  EXPECT_FALSE(club::StepClubPathWalk(walk, noFloor, {0, 0, 10}, target, false, 4999).order.has_value());
  const club::ClubPathStep walking = club::StepClubPathWalk(walk, noFloor, {0, 0, 10}, target, false, 5000);
  ASSERT_TRUE(walking.order.has_value());
  EXPECT_EQ(walking.order->objective, 24);
  EXPECT_EQ(walking.order->moveState, 2);
  EXPECT_EQ(walking.order->seekDistance, 0.3f);
  EXPECT_EQ(walk.nextOrderAt, 5600u);
  EXPECT_FALSE(club::StepClubPathWalk(walk, noFloor, {0, 0, 10}, target, true, 5599).order.has_value());
  const club::ClubPathStep running = club::StepClubPathWalk(walk, noFloor, {0, 0, 10}, target, true, 5600);
  ASSERT_TRUE(running.order.has_value());
  EXPECT_EQ(running.order->objective, 25);
  EXPECT_EQ(running.order->moveState, 4);
}

TEST_F(WalkFixture, StuckForMoreThan4000MsGetsAFreshPath) {
  // A floor on which the ped's spot and the target are three cells apart.
  const HandGrid floor = HandGrid::FromPicture(80, 10, {"S..G"});
  const Vec3 here = *club::FloorCellPoint(floor.View(), floor.Find('S'));
  const Vec3 there = *club::FloorCellPoint(floor.View(), floor.Find('G'));
  walk.progressPos = here;
  walk.progressAt = 1000;
  walk.pathIndex = 2;

  // Creeping less than 0.28 m is no progress.
  const Vec3 crept{here.x + 0.1f, here.y, here.z};
  // 5000 − 1000 = 4000 is not more than 4000, so there is no rebuild and progressAt keeps 1000;
  // one millisecond later the ped counts as stuck.
  EXPECT_FALSE(club::StepClubPathWalk(walk, floor.View(), crept, there, false, 5000).rebuilt);
  EXPECT_EQ(walk.progressAt, 1000u);
  const club::ClubPathStep stuck = club::StepClubPathWalk(walk, floor.View(), crept, there, false, 5001);
  EXPECT_TRUE(stuck.rebuilt);
  // The fresh path has one point per cell from S to G, four in all, walked from index 0.
  EXPECT_EQ(walk.path.size(), 4u);
  EXPECT_EQ(walk.pathIndex, 0);
  EXPECT_EQ(walk.progressAt, 5001u);
  EXPECT_EQ(walk.progressPos.x, here.x);  // the spot it measures from stays
  // And the next 4000 ms are its own.
  EXPECT_FALSE(club::StepClubPathWalk(walk, floor.View(), crept, there, false, 9001).rebuilt);
  EXPECT_TRUE(club::StepClubPathWalk(walk, floor.View(), crept, there, false, 9002).rebuilt);
}

TEST_F(WalkFixture, MovingKeepsThePath) {
  // 0.3 m is at least 0.28 m, so progress is recorded and the path stays, though 8000 ms have
  // passed since time 1000.
  const Vec3 moved{0.3f, 0.0f, 10.0f};
  const std::vector<Vec3> path = walk.path;
  const club::ClubPathStep step = club::StepClubPathWalk(walk, noFloor, moved, target, false, 9000);
  EXPECT_FALSE(step.rebuilt);
  EXPECT_EQ(walk.progressAt, 9000u);
  EXPECT_EQ(walk.progressPos.x, moved.x);
  EXPECT_EQ(walk.path.size(), path.size());
}

// Nine rays run from the first point to the second; ray i takes height offset i / 3 and side
// offset i % 3, and each height is added to its own end's z.
TEST(ClubCorridorRays, NineRaysInOrder) {
  const std::array<club::ClubRay, 9> rays = club::ClubCorridorRays({0, 0, 10}, {10, 0, 12});
  const float heights[] = {-0.65f, 0.0f, 0.55f};
  // Heading east, the left side is north.
  const float sides[] = {-0.22f, 0.0f, 0.22f};
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(rays[i].from.x, 0.0f) << i;
    EXPECT_EQ(rays[i].to.x, 10.0f) << i;
    EXPECT_FLOAT_EQ(rays[i].from.y, sides[i % 3]) << i;
    EXPECT_FLOAT_EQ(rays[i].to.y, sides[i % 3]) << i;
    EXPECT_FLOAT_EQ(rays[i].from.z, 10.0f + heights[i / 3]) << i;
    EXPECT_FLOAT_EQ(rays[i].to.z, 12.0f + heights[i / 3]) << i;
  }
  // The same point twice has no direction: every ray is vertical offsets only.
  for (const club::ClubRay& ray : club::ClubCorridorRays({5, 5, 10}, {5, 5, 10})) {
    EXPECT_EQ(ray.from.x, 5.0f);
    EXPECT_EQ(ray.from.y, 5.0f);
    EXPECT_EQ(ray.to.y, 5.0f);
  }
}

}  // namespace
