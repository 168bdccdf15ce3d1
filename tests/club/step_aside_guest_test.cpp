// A dancing guest that the player walks into, in the club's game world with
// the generated room as its floor: when it steps aside and when not, its
// walk, its settling, its wait and its return.
#include "club/step_aside_guest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "club/club_floor_grid.h"
#include "club/club_local_transform.h"
#include "club/club_step_aside.h"
#include "club/club_walk.h"
#include "club/state.h"
#include "platform/host/host_platform.h"
#include "tests/support/club_floor_fixture.h"
#include "tests/support/club_world.h"

namespace {

using club::Vec3;

constexpr float kPi = 3.14159265f;

size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// The point of the walkable cell nearest to the club-local spot.
Vec3 FloorAt(float u, float v, float z) {
  const club::Vec2 w = club::ClubLocalToWorld(u, v);
  const club::ClubFloorGrid grid = clubfloor::RoomGrid();
  return *club::FloorCellPoint(grid, club::NearestFloorCell(grid, {w.x, w.y, z}));
}

// A guest dancing on the dance floor of the generated room and the player
// 0.6 m south of it, facing north, into the guest.
struct StepAsideWorld : ::testing::Test {
  clubworld::ClubWorld world{16};
  CPed* ped = nullptr;
  CPed* player = nullptr;
  uint64_t now = 200000;

  void SetUp() override {
    club::InstallClubFloorGridForHost(clubfloor::RoomGrid());
    platform::host::SetTickMs(now);
    const Vec3 spot = FloorAt(9.0f, 0.0f, 10.4f);
    ped = world.AddPed(23);
    Place(ped, spot);
    player = world.AddPlayer({spot.x, spot.y - 0.6f, spot.z});
    player->rotationCur = 0.0f;
    club::ActorRecord guest;
    guest.model = 23;
    guest.danceAnim = 228;
    guest.home = spot;
    guest.ped = ped;
    guest.handle = world.HandleOf(ped);
    club::Club().ClubActors.push_back(guest);
  }
  club::ActorRecord& Guest() { return club::Club().ClubActors[0]; }
  static void Place(CPed* p, Vec3 at) { p->entity.placement.pos = {at.x, at.y, at.z}; }
  static Vec3 At(const CPed* p) {
    return {p->entity.placement.pos.x, p->entity.placement.pos.y, p->entity.placement.pos.z};
  }
  // One club frame of `ms`: the step-aside, then the game's frame.
  bool Frame(bool pushing, uint32_t ms = 100, bool motion = true) {
    const std::optional<game::PoolView> pool = game::ReadPedPool();
    const bool handled = club::StepAsideGuest(Guest(), ped, player, pushing, ms, now, pool ? &*pool : nullptr);
    if (motion) world.Step(static_cast<float>(ms) / 1000.0f);
    now += ms;
    platform::host::SetTickMs(now);
    return handled;
  }
  // Frames until the guest starts stepping aside; how many it took (-1: none
  // within the limit).
  int PushUntilStepping(int limit) {
    for (int i = 0; i < limit; ++i) {
      Frame(true, 100, false);
      if (Guest().steppingAside) return i + 1;
    }
    return -1;
  }
};

TEST_F(StepAsideWorld, StaffAndGuestsWithoutADanceAreNeverHandled) {
  struct Case {
    const char* name;
    void (*set)(club::ActorRecord&);
  } cases[] = {
      {"DJ", [](club::ActorRecord& r) { r.dj = 1; }},
      {"bartender", [](club::ActorRecord& r) { r.bartender = 1; }},
      {"security", [](club::ActorRecord& r) { r.security = 1; }},
      {"door staff", [](club::ActorRecord& r) { r.door = 1; }},
      {"no dance", [](club::ActorRecord& r) { r.danceAnim = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    club::ActorRecord saved = Guest();
    c.set(Guest());
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(Frame(true));
    EXPECT_EQ(Guest().bumpMs, 0u);
    EXPECT_TRUE(world.Orders().empty());
    Guest() = saved;
  }
}

TEST_F(StepAsideWorld, NeverFromBehindNorUnder300Ms) {
  // The player faces away: however long it pushes, nothing.
  player->rotationCur = kPi;
  for (int i = 0; i < 30; ++i) EXPECT_FALSE(Frame(true));
  EXPECT_EQ(Guest().bumpMs, 0u);
  // Facing the guest but not pushing: nothing either.
  player->rotationCur = 0.0f;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Frame(false));
  // Pushing: 290 ms of frames is not enough; a break starts the count anew.
  EXPECT_FALSE(Frame(true, 100));
  EXPECT_FALSE(Frame(true, 190));
  EXPECT_EQ(Guest().bumpMs, 290u);
  EXPECT_FALSE(Frame(false, 10));
  EXPECT_EQ(Guest().bumpMs, 0u);
  EXPECT_FALSE(Frame(true, 200));
  EXPECT_TRUE(world.Orders().empty());
  // The 300th millisecond steps.
  EXPECT_TRUE(Frame(true, 100, false));
  EXPECT_EQ(Guest().steppingAside, 1);
  EXPECT_EQ(Guest().stepCount, 1u);
  EXPECT_EQ(Guest().bumpMs, 0u);
  ASSERT_EQ(world.Orders().size(), 3u);
  EXPECT_EQ(world.Orders()[0].value, 24);
  EXPECT_FLOAT_EQ(world.Orders()[1].number, 0.15f);
  EXPECT_EQ(world.Orders()[2].value, 2);
  // Aside from the player's way, within [0.5, 1) m of where it danced.
  const float moved = std::sqrt(core::HorizontalDistanceSquared(Guest().stepTarget, Guest().home));
  EXPECT_GE(moved, 0.5f);
  EXPECT_LT(moved, 1.0f);
  EXPECT_EQ(Guest().stepTarget.z, Guest().home.z);
}

TEST_F(StepAsideWorld, StepsAsideSettlesWaitsAndReturns) {
  ped->flags150 = 0x01;
  ASSERT_GT(PushUntilStepping(10), 0);
  EXPECT_EQ(ped->flags150, 0x00);
  // It walks there (orders every 500 ms) and stands.
  int frames = 0;
  while (Guest().steppingAside && frames < 40) {
    EXPECT_TRUE(Frame(false));
    ++frames;
  }
  ASSERT_FALSE(Guest().steppingAside);
  EXPECT_EQ(Guest().steppedAside, 1);
  EXPECT_EQ(ped->flags150, 0x01);
  const std::vector<std::string> log = world.Log();
  ASSERT_FALSE(log.empty());
  char line[96];
  std::snprintf(line, sizeof(line), "Club guest stepped aside: model=23 moved=%f m",
                std::sqrt(core::HorizontalDistanceSquared(At(ped), Guest().stepStart)));
  EXPECT_EQ(log.back(), line);
  // Settling: it turns towards the player at 3 rad/s and is not handled.
  world.SetTimeStep(5.0f);  // 0.1 s: 0.3 rad a frame
  ASSERT_LT(now, Guest().settleUntil);
  ped->rotationCur = 0.0f;
  EXPECT_FALSE(Frame(false, 100, false));
  EXPECT_NEAR(std::fabs(ped->rotationCur), 0.3f, 1e-5f);
  EXPECT_EQ(ped->rotationDest, ped->rotationCur);
  EXPECT_EQ(Guest().refacePending, 1);
  // Waiting: dancing where it stands until the return check.
  while (now < Guest().returnCheckAt) EXPECT_FALSE(Frame(false, 100, false));
  // The player stands at its home: the return waits 4000 ms more.
  Place(player, {Guest().home.x + 0.5f, Guest().home.y, Guest().home.z});
  const uint64_t checked = now;
  EXPECT_FALSE(Frame(false, 100, false));
  EXPECT_EQ(Guest().returnCheckAt, checked + 4000);
  EXPECT_EQ(Guest().steppedAside, 1);
  while (now < Guest().returnCheckAt) EXPECT_FALSE(Frame(false, 100, false));
  // Gone: back to its spot.
  Place(player, {Guest().home.x + 3.0f, Guest().home.y, Guest().home.z});
  EXPECT_TRUE(Frame(false, 100, false));
  EXPECT_EQ(Guest().steppedAside, 0);
  EXPECT_EQ(Guest().currentAnim, -1);
  EXPECT_EQ(Guest().state, club::kActorReturning);
  EXPECT_EQ(Guest().busy, 1);
  EXPECT_EQ(world.Log().back(), "Club actor returning to assigned spot: model=23");
}

TEST_F(StepAsideWorld, AStepThatDoesNotArriveEndsAfter2600Ms) {
  ASSERT_GT(PushUntilStepping(10), 0);
  const uint64_t started = Guest().stepStartAt;
  // The ped never moves.
  while (now < started + 2600) EXPECT_TRUE(Frame(false, 100, false));
  EXPECT_EQ(now, started + 2600);
  EXPECT_TRUE(Frame(false, 1, false));
  EXPECT_EQ(Guest().steppingAside, 1);
  EXPECT_TRUE(Frame(false, 1, false));
  EXPECT_EQ(Guest().steppingAside, 0);
  EXPECT_EQ(world.Log().back(), "Club guest stepped aside: model=23 moved=0.000000 m (time limit)");
}

TEST_F(StepAsideWorld, NoSafeSpotIsSaidAtMostOnceIn1500Ms) {
  // Walls all round the guest: no spot is in sight.
  const Vec3 g = Guest().home;
  world.AddWall(g.x - 0.3f, g.y - 0.3f, g.x + 0.3f, g.y - 0.3f);
  world.AddWall(g.x + 0.3f, g.y - 0.3f, g.x + 0.3f, g.y + 0.3f);
  world.AddWall(g.x + 0.3f, g.y + 0.3f, g.x - 0.3f, g.y + 0.3f);
  world.AddWall(g.x - 0.3f, g.y + 0.3f, g.x - 0.3f, g.y - 0.3f);
  const std::string line = "Club guest bumped but no safe spot to step to: model=23";
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Frame(true));
  EXPECT_EQ(CountPrefix(world.Log(), line), 1u);
  EXPECT_EQ(Guest().nextBumpAt, now - 100 + 1500);
  // Pushed on: the next search waits for the 1500 ms.
  while (now < Guest().nextBumpAt) {
    EXPECT_FALSE(Frame(true));
    EXPECT_EQ(CountPrefix(world.Log(), line), 1u);
  }
  EXPECT_FALSE(Frame(true));
  EXPECT_EQ(CountPrefix(world.Log(), line), 2u);
  EXPECT_TRUE(world.Orders().empty());
  EXPECT_EQ(Guest().stepCount, 2u);
}

TEST_F(StepAsideWorld, SafeSpots) {
  const Vec3 guest = Guest().home;
  const Vec3 aside{guest.x + 0.8f, guest.y, guest.z};
  const club::ClubFloorGrid grid = clubfloor::RoomGrid();
  ASSERT_TRUE(club::IsStepAsideSpotOnFloor(grid, guest, guest, aside));
  CPed* other = world.AddPed(30);
  struct Case {
    const char* name;
    Vec3 candidate;
    Vec3 pedAt;               // where the guest stands
    std::vector<Vec3> walls;  // (x1, y1) and (x2, y2) as two points
    bool withOther;           // another actor ...
    Vec3 otherHome;           // ... at this home
    Vec3 otherPed;            // ... with its ped here
    bool otherPedLive;        // ... which its handle still names
    int32_t otherDance;
    bool otherSteppedAside;
    bool safe;
  } cases[] = {
      {"open floor", aside, guest, {}, false, {}, {}, false, 0, false, true},
      {"out of the room", {guest.x + 40.0f, guest.y, guest.z}, guest, {}, false, {}, {}, false, 0, false, false},
      {"1.7 m from home", {guest.x + 1.7f, guest.y, guest.z}, guest, {}, false, {}, {}, false, 0, false, false},
      {"0.4 m above the guest's floor",
       {aside.x, aside.y, guest.z + 0.4f},
       {guest.x, guest.y, guest.z + 0.4f},
       {},
       false,
       {},
       {},
       false,
       0,
       false,
       false},
      {"a wall in the way",
       aside,
       guest,
       {{guest.x + 0.4f, guest.y - 1, 0}, {guest.x + 0.4f, guest.y + 1, 0}},
       false,
       {},
       {},
       false,
       0,
       false,
       false},
      {"another actor's ped 0.6 m away",
       aside,
       guest,
       {},
       true,
       {guest.x - 5, guest.y, guest.z},
       {aside.x, aside.y + 0.6f, guest.z},
       true,
       228,
       false,
       false},
      {"another actor's ped 0.7 m away",
       aside,
       guest,
       {},
       true,
       {guest.x - 5, guest.y, guest.z},
       {aside.x, aside.y + 0.7f, guest.z},
       true,
       228,
       false,
       true},
      {"a stale ped: its home counts",
       aside,
       guest,
       {},
       true,
       {aside.x, aside.y + 0.6f, guest.z},
       {guest.x - 5, guest.y, guest.z},
       false,
       228,
       false,
       false},
      {"another actor 1.5 m higher",
       aside,
       guest,
       {},
       true,
       {aside.x, aside.y, guest.z + 1.5f},
       {aside.x, aside.y, guest.z + 1.5f},
       true,
       228,
       false,
       true},
      {"a 227 dancer's home 1.5 m away",
       aside,
       guest,
       {},
       true,
       {aside.x, aside.y + 1.5f, guest.z},
       {aside.x, aside.y + 3.0f, guest.z},
       true,
       227,
       false,
       false},
      {"a 227 dancer that stepped aside",
       aside,
       guest,
       {},
       true,
       {aside.x, aside.y + 1.5f, guest.z},
       {aside.x, aside.y + 3.0f, guest.z},
       true,
       227,
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.ClearWalls();
    club::Club().ClubActors.resize(1);
    for (size_t w = 0; w + 1 < c.walls.size(); w += 2)
      world.AddWall(c.walls[w].x, c.walls[w].y, c.walls[w + 1].x, c.walls[w + 1].y);
    if (c.withOther) {
      club::ActorRecord record;
      record.model = 30;
      record.danceAnim = c.otherDance;
      record.steppedAside = c.otherSteppedAside;
      record.home = c.otherHome;
      record.ped = other;
      record.handle = c.otherPedLive ? world.HandleOf(other) : world.HandleOf(other) + 1;
      Place(other, c.otherPed);
      club::Club().ClubActors.push_back(record);
    }
    const std::optional<game::PoolView> pool = game::ReadPedPool();
    EXPECT_EQ(club::IsSafeStepAsideSpot(Guest(), c.pedAt, c.candidate, &*pool), c.safe);
  }
}

}  // namespace
