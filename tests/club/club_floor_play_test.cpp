// The club played on the floor it surveyed from the synthetic interior, as a
// player meets it: a dancing guest the player walks into steps aside,
// security answers an eject request from the control file and walks the
// player out through the passage in the street wall, and the player who
// walks back to the door during the break is put outside again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "club/club_local_transform.h"
#include "club/club_security.h"
#include "club/club_walk.h"
#include "club/state.h"
#include "platform/files.h"
#include "platform/host/host_input.h"
#include "platform/host/host_platform.h"
#include "tests/support/club_world.h"

namespace {

using club::Club;
using club::Vec3;

constexpr int kWalkKey = 'W';

Vec3 Local(float u, float v, float z) {
  const club::Vec2 w = club::ClubLocalToWorld(u, v);
  return {w.x, w.y, z};
}

bool Logged(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// The heading that faces from one point to another (the game's ped faces
// (-sin h, cos h)).
float Facing(Vec3 from, Vec3 to) { return std::atan2(-(to.x - from.x), to.y - from.y); }

struct ClubPlay : ::testing::Test {
  clubworld::ClubWorld world{100};
  CPed* player = nullptr;
  uint64_t now = 500000;

  void SetUp() override {
    platform::host::SetTickMs(now);
    world.UseClubInterior();
    world.WriteClubCallSites();
    player = world.OpenClub();
    world.CaptureHelpTexts();
  }
  void Frame() {
    world.CrowdFrame(now);
    world.ClearRecords();
  }
  template <class Condition>
  bool FramesUntil(Condition condition, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (condition()) return true;
      Frame();
    }
    return condition();
  }
  Vec3 PlayerAt() const {
    return {player->entity.placement.pos.x, player->entity.placement.pos.y, player->entity.placement.pos.z};
  }
  void PlacePlayer(Vec3 p, float heading) {
    player->entity.placement.pos = {p.x, p.y, p.z};
    player->rotationCur = player->rotationDest = heading;
  }
};

TEST_F(ClubPlay, StepAsideEscortEjectionAndTheDoorBreak) {
  ASSERT_TRUE(FramesUntil([] { return club::ClubFloor().HasTable(); }, 200));
  ASSERT_TRUE(FramesUntil(
      [] {
        return std::all_of(Club().ClubActors.begin(), Club().ClubActors.end(),
                           [](const club::ActorRecord& r) { return !r.present || r.ped != nullptr; });
      },
      2000));

  // The player walks into the first dancer of the grid from the stage's
  // side and pushes until it steps aside.
  const Vec3 guest = Club().ClubActors[0].home;
  const Vec3 start = Local(3.9f, club::WorldToClubLocal(guest.x, guest.y).v, 9.94f);
  PlacePlayer(start, Facing(start, guest));
  platform::host::SetKeyDown(kWalkKey, true);
  ASSERT_TRUE(FramesUntil([&] { return Logged(world.Log(), "Club guest stepped aside: model=9 "); }, 200));
  platform::host::SetKeyDown(kWalkKey, false);

  // The panel asks for an ejection: the nearest guard comes down from the
  // gallery, takes the player along to the door and puts him out.
  const std::string control = "1 10 1\n";
  ASSERT_TRUE(platform::WriteWholeFile(world.folder() + "QuorlatineClubControl.txt", control.data(), control.size()));
  ASSERT_TRUE(FramesUntil([&] { return Logged(world.Log(), "Club security grabbed player; escort route started"); },
                          2000));
  ASSERT_TRUE(FramesUntil(
      [&] { return Logged(world.Log(), "Club security ejected player through the entrance transition"); },
      3000))
      << (world.HelpTexts().empty() ? "" : world.HelpTexts().back());
  EXPECT_EQ(world.HelpTexts().back(), "Door staff: take a break. Come back in 20 seconds.");
  const Vec3 out = PlayerAt();
  EXPECT_EQ(out.x, 496.0f);
  EXPECT_EQ(out.y, -84.0f);
  EXPECT_FLOAT_EQ(out.z, 8.94f + 0.95f);  // on the street's floor

  // The player walks straight back to the door within the break.
  PlacePlayer(out, Facing(out, {491.0f, -78.0f, 0.0f}));
  platform::host::SetKeyDown(kWalkKey, true);
  ASSERT_TRUE(FramesUntil(
      [&] { return !world.HelpTexts().empty() && world.HelpTexts().back() == "Door staff: not yet. Take a short break outside."; },
      200));
  platform::host::SetKeyDown(kWalkKey, false);
  // Put out at the door point in that frame (and a step on since).
  EXPECT_LT(std::hypot(PlayerAt().x - 496.0f, PlayerAt().y + 84.0f), 0.1f);
}

}  // namespace
