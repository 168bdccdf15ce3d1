/*
 * Tests the step-aside rules piece by piece. One test decides whether the player is bumping a
 * guest. Others cover where the guest may step to, whether that spot is on the floor and clear of
 * other guests, the hashed distance and timing draws, and how fast the guest turns to face the
 * player. Each part is called directly with fixed inputs: the player stands at the origin with
 * heading 0, which faces +y, and positive headings turn the forward direction toward -x.
 */
#include "club/club_step_aside.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "club/club_local_transform.h"
#include "club/crowd_hash.h"
#include "tests/support/club_floor_fixture.h"

namespace {

using club::Vec2;
using club::Vec3;
using clubfloor::HandGrid;

// The player at the origin facing north (+y); right is east (+x).
constexpr Vec3 kPlayer{0.0f, 0.0f, 10.0f};

// A point at distance d, the given angle east of the player's forward.
Vec3 Ahead(float d, float radians, float z = 10.0f) { return {d * std::sin(radians), d * std::cos(radians), z}; }

// Each row sits just inside or just outside one limit of the bump test, keeping the others fixed.
// The limits are a cone of about 50 degrees around the player's forward, a reach of 0.8 m, a
// minimum gap that 0.0005 m falls under, a vertical window (0.99 m below counts, 1.0 m above does
// not), and the pushing flag.
TEST(IsPlayerBumpingGuest, OnlyAheadCloseAndPushing) {
  // acos(0.64) is about 0.876 rad, a little over 50 degrees; the rows step 0.01 rad either side of
  // it to pin the cone's edge.
  const float at50 = std::acos(0.64f);
  struct Case {
    const char* name;
    Vec3 guest;
    bool pushing;
    bool bumped;
  } cases[] = {
      {"straight ahead", Ahead(0.5f, 0.0f), true, true},
      {"not pushing", Ahead(0.5f, 0.0f), false, false},
      {"from behind", Ahead(0.5f, 3.1415927f), true, false},
      {"beside", Ahead(0.5f, 1.5707964f), true, false},
      {"just inside 50 degrees", Ahead(0.5f, at50 - 0.01f), true, true},
      {"just outside 50 degrees", Ahead(0.5f, at50 + 0.01f), true, false},
      {"0.79 m away", Ahead(0.79f, 0.0f), true, true},
      {"0.81 m away", Ahead(0.81f, 0.0f), true, false},
      {"on top of each other", Ahead(0.0005f, 0.0f), true, false},
      {"0.99 m below", Ahead(0.5f, 0.0f, 9.01f), true, true},
      {"1.0 m above", Ahead(0.5f, 0.0f, 11.0f), true, false},
  };
  // The trailing name says which row failed. The extra check after the loop uses heading pi/2,
  // where forward is -x, so a guest at (-0.5, 0) is straight ahead.
  for (const Case& c : cases) EXPECT_EQ(club::IsPlayerBumpingGuest(kPlayer, 0.0f, c.guest, c.pushing), c.bumped) << c.name;
  // Facing west, a guest to the west is ahead.
  EXPECT_TRUE(club::IsPlayerBumpingGuest(kPlayer, 1.5707964f, {-0.5f, 0.0f, 10.0f}, true));
}

// The arguments are player x, y, heading, then guest x, y and the step distance. Every candidate
// lies exactly that distance from the guest. For example, (0.72875, 0.75725) minus the guest (0.3,
// 0.5) is (0.42875, 0.25725), whose length is 0.5. The order is side, side and ahead, side and
// back; after those come the other side's candidates unless they fall near the player's forward
// line.
TEST(BuildStepAsidePath, AwayFromThePlayersWay) {
  struct Case {
    const char* name;
    Vec2 guest;
    float distance;
    std::vector<Vec2> expected;
  } cases[] = {
      // Right of the player: right, right and ahead, right and back; the two
      // to the left land ahead near the player's line and are left out.
      {"ahead on the right", {0.3f, 0.5f}, 0.5f, {{0.8f, 0.5f}, {0.72875f, 0.75725f}, {0.77193f, 0.33482f}}},
      {"ahead on the left", {-0.3f, 0.5f}, 0.5f, {{-0.8f, 0.5f}, {-0.72875f, 0.75725f}, {-0.77193f, 0.33482f}}},
      // On the line itself the guest counts as standing right; a full metre
      // takes every target clear of the line.
      {"straight ahead",
       {0.0f, 0.6f},
       1.0f,
       {{1.0f, 0.6f}, {0.85749f, 1.11450f}, {0.94386f, 0.26965f}, {-1.0f, 0.6f}, {-0.85749f, 1.11450f}}},
      {"straight ahead, half a metre", {0.0f, 0.6f}, 0.5f, {}},
      // Behind the player nothing is left out.
      {"behind on the right",
       {0.3f, -0.5f},
       0.5f,
       {{0.8f, -0.5f}, {0.72875f, -0.24275f}, {0.77193f, -0.66518f}, {-0.2f, -0.5f}, {-0.12875f, -0.24275f}}},
  };
  for (const Case& c : cases) {
    // The expected values are given to five decimals, so they are compared within 1e-4 rather than
    // exactly.
    const std::vector<Vec2> got = club::BuildStepAsidePath(0.0f, 0.0f, 0.0f, c.guest.x, c.guest.y, c.distance);
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x, c.expected[i].x, 1e-4f) << c.name << " " << i;
      EXPECT_NEAR(got[i].y, c.expected[i].y, 1e-4f) << c.name << " " << i;
    }
  }
}

// Rotating the guest (0.3, 0.5) a quarter turn counterclockwise gives (-0.5, 0.3). The first
// candidate (0.8, 0.5) rotates to (-0.5, 0.8), which shows the offsets are taken in the player's
// frame.
TEST(BuildStepAsidePath, TurnsWithThePlayer) {
  // The first case again with everything turned a quarter to the left (west
  // is forward): the candidates turn with it.
  const std::vector<Vec2> got = club::BuildStepAsidePath(0.0f, 0.0f, 1.5707964f, -0.5f, 0.3f, 0.5f);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_NEAR(got[0].x, -0.5f, 1e-4f);
  EXPECT_NEAR(got[0].y, 0.8f, 1e-4f);
}

TEST(IsStepAsideSpotOnFloor, Cases) {
  // One floor cell at 100 cm on the room's main floor.
  const club::Vec2 w = club::ClubLocalToWorld(8.0f, 15.0f);
  HandGrid grid;
  // A grid with every cell at 100 is built only to look up the index of the cell nearest that
  // point; the grid actually tested has just that one cell set.
  const int32_t cell = club::NearestFloorCell(HandGrid(std::vector<int16_t>(club::kClubFloorCells, 100)).View(),
                                              {w.x, w.y, 9.95f});
  ASSERT_GE(cell, 0);
  grid.Set(cell, 100);
  // The candidates are measured from the cell's own point, not from w, so the offsets in the rows
  // are exact distances from the cell.
  const Vec3 floor = *club::FloorCellPoint(grid.View(), cell);
  const Vec3 guest{floor.x + 0.5f, floor.y, floor.z};
  const Vec3 home{floor.x + 0.5f, floor.y + 0.5f, floor.z};
  auto at = [&](float dx, float dy) { return Vec3{floor.x + dx, floor.y + dy, guest.z}; };
  struct Case {
    const char* name;
    Vec3 home, guest, candidate;
    bool safe;
  } cases[] = {
      {"on the cell", home, guest, at(0, 0), true},
      {"0.29 m from the cell", home, guest, at(0.29f, 0), true},
      {"0.31 m from the cell", home, guest, at(0, -0.31f), false},
      {"the cell 0.34 m below", home, {guest.x, guest.y, floor.z + 0.34f}, at(0, 0), true},
      {"the cell 0.36 m below", home, {guest.x, guest.y, floor.z + 0.36f}, at(0, 0), false},
      {"1.59 m from home", {floor.x + 1.59f, floor.y, floor.z}, guest, at(0, 0), true},
      {"1.61 m from home", {floor.x, floor.y - 1.61f, floor.z}, guest, at(0, 0), false},
      {"outside the room", home, guest, {floor.x, floor.y, 4.0f}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(club::IsStepAsideSpotOnFloor(grid.View(), c.home, c.guest, c.candidate), c.safe) << c.name;
  // A default grid has no cells, so even the spot that passed above is rejected.
  EXPECT_FALSE(club::IsStepAsideSpotOnFloor(club::ClubFloorGrid(), home, guest, at(0, 0)));
}

// Rows pin a horizontal gap of 0.65 m between the candidate and a neighbour, waived when the
// levels differ by 1.4 m or more. When the neighbour's flag is set, its home must also be at least
// about 1.6 m from the candidate (1.5 m blocks, 1.7 m is clear).
TEST(IsStepAsideSpotClearOfOthers, Cases) {
  const Vec3 guest{0.0f, 0.0f, 10.0f};
  const Vec3 candidate{1.0f, 0.0f, 10.0f};
  const Vec3 farHome{50.0f, 50.0f, 10.0f};
  struct Case {
    const char* name;
    club::StepAsideNeighbour other;
    bool clear;
  } cases[] = {
      {"0.66 m away", {{1.66f, 0.0f, 10.0f}, farHome, false}, true},
      {"0.64 m away", {{1.0f, 0.64f, 10.0f}, farHome, false}, false},
      {"0.64 m away, 1.41 m up a level", {{1.0f, 0.64f, 11.41f}, farHome, false}, true},
      {"0.64 m away, 1.39 m down", {{1.0f, 0.64f, 8.61f}, farHome, false}, false},
      {"standing clear, its home 1.5 m away", {{3.0f, 0.0f, 10.0f}, {2.5f, 0.0f, 10.0f}, false}, true},
      {"standing clear, keeping its home 1.5 m away", {{3.0f, 0.0f, 10.0f}, {2.5f, 0.0f, 10.0f}, true}, false},
      {"keeping its home 1.7 m away", {{3.0f, 0.0f, 10.0f}, {2.7f, 0.0f, 10.0f}, true}, true},
  };
  for (const Case& c : cases) {
    // A far-off neighbour with its flag set goes first in every row, so the result also depends on
    // the list being scanned past its first entry.
    const club::StepAsideNeighbour others[] = {{{20, 20, 10}, {20, 20, 10}, true}, c.other};
    EXPECT_EQ(club::IsStepAsideSpotClearOfOthers(guest, candidate, others), c.clear) << c.name;
  }
  // An empty neighbour list always leaves the spot clear.
  EXPECT_TRUE(club::IsStepAsideSpotClearOfOthers(guest, candidate, {}));
}

// The range checks run 2000 steps for each of four models. The outer bounds hold each draw inside
// its range. The inner bounds (below 0.51 m, above 0.99 m, below 660 ms, above 1089 ms) show the
// draws come close to both ends.
TEST(StepAsideDraws, InTheirRanges) {
  float shortest = 1.0f, longest = 0.0f;
  uint32_t settleMin = 2000, settleMax = 0, returnMin = 20000, returnMax = 0;
  for (uint32_t step = 1; step <= 2000; ++step) {
    for (int32_t model : {7, 83, 109, 227}) {
      const float d = club::StepAsideFirstDistance(step, model);
      shortest = std::min(shortest, d);
      longest = std::max(longest, d);
      const uint32_t settle = club::StepAsideSettleMs(step, model);
      settleMin = std::min(settleMin, settle);
      settleMax = std::max(settleMax, settle);
      const uint32_t back = club::StepAsideReturnCheckMs(step, model);
      returnMin = std::min(returnMin, back);
      returnMax = std::max(returnMax, back);
    }
  }
  EXPECT_GE(shortest, 0.5f);
  EXPECT_LT(longest, 1.0f);
  EXPECT_LT(shortest, 0.51f);
  EXPECT_GT(longest, 0.99f);
  EXPECT_GE(settleMin, 650u);
  EXPECT_LE(settleMax, 1099u);
  EXPECT_LT(settleMin, 660u);
  EXPECT_GT(settleMax, 1089u);
  EXPECT_GE(returnMin, 7000u);
  EXPECT_LE(returnMax, 11999u);
  // Each draw hashes the step count and the model with its own purpose.
  for (uint32_t step = 1; step <= 50; ++step) {
    // The third hash argument keeps the three draws independent for the same step and model: 2 for
    // distance, 3 for settle time, 4 for the return check. The expected settle maximum of 1099 is
    // 650 plus 449.
    EXPECT_EQ(club::StepAsideFirstDistance(step, 109), 0.5f + 0.5f * club::HashUnit3(step, 109, 2));
    EXPECT_EQ(club::StepAsideSettleMs(step, 109), 650u + club::HashToRange(club::MixHash3(step, 109, 3), 0, 450));
    EXPECT_EQ(club::StepAsideReturnCheckMs(step, 109),
              static_cast<uint32_t>(club::HashToRange(club::MixHash3(step, 109, 4), 7000, 12000)));
  }
}

// At 3 rad/s, a frame step of 1.0 is one 50 fps frame (0.02 s), so the heading moves 0.06 rad. A
// large step stops exactly at the target instead of overshooting.
TEST(TurnTowardsPlayer, AtThreeRadiansASecondTheShortWayRound) {
  const Vec3 guest{0.0f, 0.0f, 10.0f};
  const Vec3 east{1.0f, 0.0f, 10.0f};  // facing it is heading -pi/2
  struct Case {
    const char* name;
    float heading;
    Vec3 player;
    float frameStep;
    float expected;
  } cases[] = {
      {"one frame at 50 fps", 0.0f, east, 1.0f, -0.06f},
      {"two frames' step", 0.0f, east, 2.0f, -0.12f},
      {"a long step ends facing it", 0.0f, east, 100.0f, -1.5707964f},
      {"already facing it", -1.5707964f, east, 1.0f, -1.5707964f},
      // From 3.0 to -3.0 the short way is up through pi.
      {"across the half turn", 3.0f, Ahead(1.0f, 3.0f), 1.0f, 3.06f},
      {"a position that is not a number", 0.5f, {NAN, 0.0f, 10.0f}, 1.0f, 0.5f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(club::TurnTowardsPlayer(c.heading, guest, c.player, c.frameStep), c.expected, 1e-5f) << c.name;
}

}  // namespace
