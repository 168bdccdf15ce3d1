// The club's peds on their floor: the floor in use and its one line, walking
// a path in the game, the corridor's nine rays and the walk back to a spot.
#include "club/club_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "club/club_local_transform.h"
#include "club/club_path.h"
#include "club/club_path_follow.h"
#include "club/ped_memory.h"
#include "club/state.h"
#include "platform/clock.h"
#include "platform/host/host_platform.h"
#include "tests/support/club_floor_fixture.h"
#include "tests/support/club_world.h"

namespace {

using club::Vec3;

// The exact line is counted in the log, so any change to its text must be made here too.
constexpr const char* kNoTableLine =
    "Club floor grid unavailable: not built in; paths walk straight, no step-aside or escort";

size_t Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// The height is ignored, so "m away" in failure messages means distance across the floor.
float Across(Vec3 a, Vec3 b) { return std::sqrt(core::HorizontalDistanceSquared(a, b)); }

// Exact float equality is used because the tests expect the path planner to give bit-identical
// results for identical inputs.
bool Same(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool Same(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](Vec3 p, Vec3 q) { return Same(p, q); });
}

// Three floor queries made without any installed grid must produce exactly one log line; no line
// appears before the first query.
TEST(ClubFloor, WithoutATableTheLineIsWrittenOnceAtFirstUse) {
  clubworld::ClubWorld world;
  // Nothing asked for the floor yet: nothing said.
  EXPECT_EQ(Count(world.Log(), kNoTableLine), 0u);
  EXPECT_FALSE(club::ClubFloor().HasTable());
  EXPECT_TRUE(club::FindClubPath(clubfloor::RoomNearCorner(), clubfloor::RoomFarCorner()).empty());
  EXPECT_EQ(club::NearestFloorCell(club::ClubFloor(), clubfloor::RoomNearCorner()), -1);
  EXPECT_EQ(Count(world.Log(), kNoTableLine), 1u);
}

// The call without a grid must return the same path as the overload given the grid explicitly,
// which shows the installed grid is the one used.
TEST(ClubFloor, AnInstalledGridIsUsedWithoutALine) {
  clubworld::ClubWorld world;
  club::InstallClubFloorGridForHost(clubfloor::RoomGrid());
  const std::vector<Vec3> path = club::FindClubPath(clubfloor::RoomNearCorner(), clubfloor::RoomFarCorner());
  EXPECT_TRUE(
      Same(path, club::FindClubPath(clubfloor::RoomGrid(), clubfloor::RoomNearCorner(), clubfloor::RoomFarCorner())));
  EXPECT_GT(path.size(), 50u);
  EXPECT_EQ(Count(world.Log(), kNoTableLine), 0u);
}

// A club actor with a live ped at a spot of the generated room.
struct WalkWorld : ::testing::Test {
  clubworld::ClubWorld world{16};
  club::ActorRecord record;
  CPed* ped = nullptr;

  // The grid is installed before the ped is placed and the clock starts at 100000 ms, so the
  // timers in the record begin well above zero. The ped starts at one corner with its home at the
  // far corner, so every walk crosses the room.
  void SetUp() override {
    club::InstallClubFloorGridForHost(clubfloor::RoomGrid());
    platform::host::SetTickMs(100000);
    ped = world.AddPed(23);
    record.model = 23;
    record.ped = ped;
    record.handle = world.HandleOf(ped);
    Place(clubfloor::RoomNearCorner());
    record.home = clubfloor::RoomFarCorner();
  }
  void Place(Vec3 p) { ped->entity.placement.pos = {p.x, p.y, p.z}; }
  Vec3 Position() const {
    return {ped->entity.placement.pos.x, ped->entity.placement.pos.y, ped->entity.placement.pos.z};
  }
  // Frames of 50 ms until the ped arrives or the time is up; the frames it took.
  int Walk(Vec3 target, bool run, int frames) {
    for (int i = 0; i < frames; ++i) {
      if (club::FollowClubPath(record, target, run)) return i;
      world.Step(0.05f);
      platform::host::AdvanceTickMs(50);
    }
    return -1;
  }
  std::vector<sim::PedOrder> OrdersOf(sim::PedOrder::Kind kind) const {
    std::vector<sim::PedOrder> out;
    for (const sim::PedOrder& o : world.Orders())
      if (o.kind == kind) out.push_back(o);
    return out;
  }
};

TEST_F(WalkWorld, FollowsThePathAcrossTheRoomAndArrives) {
  // The path is planned up front here, so the walk follows the planned route rather than heading
  // straight at the target.
  record.path = club::ActorPath(club::FindClubPath(Position(), record.home));
  ASSERT_GT(record.path.size(), 50u);
  const int frames = Walk(record.home, false, 2000);
  ASSERT_GE(frames, 0) << "still " << Across(Position(), record.home) << " m away";
  EXPECT_TRUE(club::IsAtClubPathTarget(Position(), record.home));
  // Walking (objective 24, move state 2), each waypoint sought to 0.3 m,
  // ordered every 600 ms: at 50 ms a frame, every twelfth frame.
  const std::vector<sim::PedOrder> objectives = OrdersOf(sim::PedOrder::Objective);
  ASSERT_FALSE(objectives.empty());
  // Orders go out on calls 0, 12, 24 and so on among the frames that ran before arrival, which is
  // ceil(frames / 12). For example, 25 frames give 3.
  EXPECT_EQ(objectives.size(), static_cast<size_t>((frames + 11) / 12));
  for (const sim::PedOrder& o : objectives) EXPECT_EQ(o.value, 24);
  for (const sim::PedOrder& o : OrdersOf(sim::PedOrder::Seek)) EXPECT_FLOAT_EQ(o.number, 0.3f);
  for (const sim::PedOrder& o : OrdersOf(sim::PedOrder::MoveState)) EXPECT_EQ(o.value, 2);
  // Arrived: a further call orders nothing.
  const size_t orders = world.Orders().size();
  EXPECT_TRUE(club::FollowClubPath(record, record.home, false));
  EXPECT_EQ(world.Orders().size(), orders);
}

// With no path planned yet, the very first call issues its three orders at once, in the fixed
// order objective, seek, move state.
TEST_F(WalkWorld, RunningIsObjective25AndMoveState4) {
  EXPECT_FALSE(club::FollowClubPath(record, record.home, true));
  ASSERT_EQ(world.Orders().size(), 3u);
  EXPECT_EQ(world.Orders()[0].kind, sim::PedOrder::Objective);
  EXPECT_EQ(world.Orders()[0].value, 25);
  EXPECT_EQ(world.Orders()[1].kind, sim::PedOrder::Seek);
  EXPECT_EQ(world.Orders()[2].kind, sim::PedOrder::MoveState);
  EXPECT_EQ(world.Orders()[2].value, 4);
}

// The stall timer is strict. At exactly 4000 ms without movement nothing is planned, even though
// the path is empty. At 4001 ms a path is planned from the current position, the index is reset,
// and the progress time is stamped to now.
TEST_F(WalkWorld, AStillPedGetsAFreshPathAfterMoreThan4000Ms) {
  // No path yet, and the ped does not move (no motion steps).
  record.progressAt = platform::TickCount64();
  record.progressPos = Position();
  platform::host::AdvanceTickMs(4000);
  club::FollowClubPath(record, record.home, false);
  EXPECT_TRUE(record.path.empty());
  platform::host::AdvanceTickMs(1);
  club::FollowClubPath(record, record.home, false);
  EXPECT_TRUE(Same(record.path, club::FindClubPath(Position(), record.home)));
  EXPECT_FALSE(record.path.empty());
  EXPECT_EQ(record.pathIndex, 0);
  EXPECT_EQ(record.progressAt, platform::TickCount64());
}

// With an empty grid no path is found, so the first order points at the target itself.
TEST_F(WalkWorld, WithoutAFloorItWalksStraightAtTheTarget) {
  club::InstallClubFloorGridForHost(club::ClubFloorGrid{});
  record.path = club::ActorPath(club::FindClubPath(Position(), record.home));
  EXPECT_TRUE(record.path.empty());
  club::FollowClubPath(record, record.home, false);
  ASSERT_FALSE(world.Orders().empty());
  EXPECT_EQ(world.Orders()[0].point.x, record.home.x);
  EXPECT_EQ(world.Orders()[0].point.y, record.home.y);
}

// After the slot is reused, the record's handle no longer matches the ped, so both calls leave the
// world untouched and the record keeps its at-spot state.
TEST_F(WalkWorld, APedThatIsNoLongerTheRecordsIsLeftAlone) {
  world.ReuseSlot(ped);
  EXPECT_FALSE(club::FollowClubPath(record, record.home, false));
  club::ReturnActorToSpot(record);
  EXPECT_TRUE(world.Orders().empty());
  EXPECT_TRUE(world.Calls().empty());
  EXPECT_EQ(record.state, club::kActorAtSpot);
  EXPECT_EQ(record.busy, 0);
}

// Returning the ped clears bit 0x02 of flags14E (0xFF becomes 0xFD). It plans a fresh path and
// zeroes the order time. It also stamps progress with the current time and position, so the 4000
// ms stall timer starts fresh.
TEST_F(WalkWorld, ReturnToTheSpot) {
  ped->flags14E = 0xFF;
  club::ReturnActorToSpot(record);
  EXPECT_EQ(world.Calls(), (std::vector<std::string>{"idle 1", "idle 2", "idle 3"}));
  EXPECT_EQ(record.state, club::kActorReturning);
  EXPECT_EQ(record.busy, 1);
  EXPECT_EQ(ped->flags14E, 0xFD);
  EXPECT_TRUE(Same(record.path, club::FindClubPath(Position(), record.home)));
  EXPECT_FALSE(record.path.empty());
  EXPECT_EQ(record.pathIndex, 0);
  EXPECT_EQ(record.nextOrderAt, 0u);
  EXPECT_EQ(record.progressAt, platform::TickCount64());
  EXPECT_TRUE(Same(record.progressPos, Position()));
  EXPECT_EQ(world.Log().back(), "Club actor returning to assigned spot: model=23");
  // The walk itself then gets it home.
  EXPECT_GE(Walk(record.home, false, 2000), 0);
}

// One record and one world are reused across the rows; each row expects no calls and the record to
// stay at its spot, so a row that wrongly started a return would also change what the next row
// starts from.
TEST_F(WalkWorld, NoReturnForTheDjOrADeadActor) {
  struct Case {
    const char* name;
    bool dj;
    float health;
    bool layoutReady;
  } cases[] = {
      {"the DJ", true, 100.0f, true},
      {"health 0", false, 0.0f, true},
      {"health not a number", false, std::nanf(""), true},
      {"no ped layout (health reads 0)", false, 100.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record.dj = c.dj;
    world.SetHealth(ped, c.health);
    club::Club().PrivatePedMemory.ready = c.layoutReady ? 1 : 0;
    club::ReturnActorToSpot(record);
    EXPECT_TRUE(world.Calls().empty());
    EXPECT_EQ(record.state, club::kActorAtSpot);
    EXPECT_EQ(record.busy, 0);
  }
}

// The ray calls must match ClubCorridorRays one for one and in order. The table then shows that
// checking stops at the first blocked ray: a low obstacle stops at ray 1 and the top left ray is
// the ninth.
TEST(IsCorridorClear, NineRaysInOrderUntilTheFirstBlockedOne) {
  // The rays run 4 m along +x at height 11, so walls at x = 12 sit halfway. For that eastward
  // heading, left is +y.
  const Vec3 from{10.0f, 10.0f, 11.0f}, to{14.0f, 10.0f, 11.0f};
  {
    clubworld::ClubWorld world;
    EXPECT_TRUE(club::IsCorridorClear(from, to));
    const std::array<club::ClubRay, 9> rays = club::ClubCorridorRays(from, to);
    ASSERT_EQ(world.SightCalls().size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
      const sim::SightCall& call = world.SightCalls()[i];
      EXPECT_TRUE(Same({call.from.x, call.from.y, call.from.z}, rays[i].from)) << i;
      EXPECT_TRUE(Same({call.to.x, call.to.y, call.to.z}, rays[i].to)) << i;
      // Buildings, objects and dummies; no vehicles or peds; nothing ignored.
      const bool expected[7] = {true, false, false, true, true, false, false};
      for (size_t f = 0; f < 7; ++f) EXPECT_EQ(call.flags[f], expected[f]) << i << " " << f;
    }
  }

  struct Case {
    const char* name;
    float y1, y2, zLow, zHigh;
    size_t asked;  // rays asked before the answer
    bool clear;
  } cases[] = {
      {"a wall across the whole corridor", 9.0f, 11.0f, -100.0f, 100.0f, 1, false},
      {"a low step only the lowest rays meet", 9.0f, 11.0f, 10.0f, 10.5f, 1, false},
      {"a shelf only the top left ray meets", 10.1f, 10.3f, 11.4f, 11.7f, 9, false},
      {"a rail above every ray", 9.0f, 11.0f, 11.6f, 13.0f, 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clubworld::ClubWorld walled;
    walled.AddWall(12.0f, c.y1, 12.0f, c.y2, c.zLow, c.zHigh);
    EXPECT_EQ(club::IsCorridorClear(from, to), c.clear);
    EXPECT_EQ(walled.SightCalls().size(), c.asked);
  }
}

}  // namespace
