// The smoking idle over the club's game world: who is tracked, the start
// after 500 ms and the stop at once, the status file, and the props drawn
// only from a hierarchy whose bones are in world space.
#include "club/smoking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "club/crowd_anims.h"
#include "club/smoking_render.h"
#include "club/state.h"
#include "core/frame_context.h"
#include "game/addresses.h"
#include "platform/host/host_platform.h"
#include "profiles/verified_build.h"
#include "tests/support/club_world.h"
#include "tests/support/plugin_state.h"

namespace {

using club::Club;

// Identity rotation at the given position, as a bone in world space.
game::RwMatrix Bone(float x, float y, float z) {
  game::RwMatrix m{};
  m.right = {1, 0, 0};
  m.up = {0, 1, 0};
  m.at = {0, 0, 1};
  m.pos = {x, y, z};
  return m;
}

struct SmokingWorld : ::testing::Test {
  // The fake world this fixture's frames run against.
  clubworld::ClubWorld world{8};
  // Start of the fake clock in ms; Frame moves it forward and pushes it to the host tick.
  uint64_t now = 3000000;
  CPed* player = nullptr;

  void SetUp() override {
    Club().LocalCrowd = 1;
    platform::host::SetTickMs(now);
    world.LoadAnimBlock(sim::ClubGame::kStripBlock);
    player = world.AddPlayer({500.0f, -130.0f, 10.0f});  // on the street
    player->pedState = 1;
  }
  // Runs one inference pass at the current tick, then advances the clock by ms for the next frame.
  void Frame(uint32_t ms = 100) {
    core::FrameContext frame;
    frame.tickMs = now;
    frame.windowInFront = true;
    club::UpdateSmokingInference(frame);
    now += ms;
    platform::host::SetTickMs(now);
  }
  std::string Status() const { return testing_support::ReadStatusFile(world.folder() + "QuorlatineSmoking.json"); }
};

TEST_F(SmokingWorld, StartsAfterHalfASecondAndStopsAtOnce) {
  // Frames at 0 to 400 ms after the first sight: below 500 ms, so no blend yet.
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_TRUE(world.Blends().empty());
  // The sixth frame lands at 500 ms and starts blend 226 at speed 5.
  Frame();
  ASSERT_EQ(world.Blends().size(), 1u);
  EXPECT_EQ(world.Blends()[0].anim, 226);
  EXPECT_FLOAT_EQ(world.Blends()[0].blendSpeed, 5.0f);
  CAnimBlendAssociation* a = club::FindStripAssociation(player);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->flags & 0x33, 0x13);
  // Moves the clock 1000 ms forward so the next frame writes the status file.
  Frame(1000);
  Frame();  // the status is due again
  EXPECT_EQ(Status(),
            "{\"cosmetic_local_inference\":true,\"active_players\":1,\"local_reason\":\"smoking\",\"area\":0,"
            "\"weapon\":0,\"ped_state\":1}");

  // A stick value of 11 counts as moving: the next frame sets blendDelta to −16 and marks the ped
  // inactive.
  world.pad().leftStickX = 11;  // the stick beyond 10
  Frame();
  EXPECT_FLOAT_EQ(a->blendDelta, -16.0f);
  EXPECT_FALSE(Club().smoking.peds.at(static_cast<size_t>(world.IndexOf(player))).active);
}

// Peds of type 3 are tracked and start smoking after eight frames (700 ms); a type-4 ped never
// gets a tracked ped pointer.
TEST_F(SmokingWorld, RemotePlayersSmokeOtherPedsAreNeverTracked) {
  CPed* remote = world.AddPed();
  remote->pedType = 3;
  remote->entity.placement.pos = {505.0f, -130.0f, 10.0f};
  CPed* civilian = world.AddPed();
  civilian->pedType = 4;
  civilian->entity.placement.pos = {510.0f, -130.0f, 10.0f};
  for (int i = 0; i < 8; ++i) Frame();
  EXPECT_TRUE(Club().smoking.peds.at(static_cast<size_t>(world.IndexOf(remote))).active);
  EXPECT_EQ(Club().smoking.peds.at(static_cast<size_t>(world.IndexOf(civilian))).ped, nullptr);
}

TEST_F(SmokingWorld, WithoutAPlayerTheFileSaysSo) {
  // The player lookup returns null and the slot is freed, so the file reports zero players and −1
  // fields.
  world.findPlayerAnswersNull = true;
  world.FreeSlot(player);
  Frame();
  EXPECT_EQ(Status(),
            "{\"cosmetic_local_inference\":true,\"active_players\":0,\"local_reason\":\"player_not_found\","
            "\"area\":-1,\"weapon\":-1,\"ped_state\":-1}");
}

TEST_F(SmokingWorld, PropsOnlyFromAWorldSpaceHierarchy) {
  // Seven frames reach 600 ms, past the 500 ms start, so the player is smoking.
  for (int i = 0; i < 7; ++i) Frame();
  profiles::Verified().SkinClumpHierarchyGetter =
      static_cast<game::GameAddr>(game::Resolve(game::Sym::SkinClumpHierarchyGetter));
  std::vector<game::RwMatrix> bones(25, Bone(0, 0, 0));
  bones[24] = Bone(500.0f, -130.0f, 11.0f);
  // Bone 24 is set in local space, so the hook draws nothing and emits no particle.
  world.SetSkin(player, bones, game::kSkinLocalSpaceMatrices);
  club::SmokingPropsRenderHook(player);
  EXPECT_TRUE(world.RenderCalls().empty());
  EXPECT_TRUE(world.Particles().empty());

  world.SetSkin(player, bones);
  club::SmokingPropsRenderHook(player);
  const std::vector<std::string>& calls = world.RenderCalls();
  ASSERT_EQ(calls.size(), 20u);  // get, set, transform, 15 lines, end, set back
  EXPECT_EQ(calls[0], "state get 1");
  EXPECT_EQ(calls[1], "state set 1 0");
  EXPECT_EQ(calls[2], "transform 20 2");
  EXPECT_EQ(calls[3], "line 0 1");
  EXPECT_EQ(calls[17], "line 18 19");
  EXPECT_EQ(calls[18], "end");
  EXPECT_EQ(calls[19], "state set 1 4660");
  ASSERT_EQ(world.Particles().size(), 1u);
  const game::RwV3d tip = world.Particles()[0].position;
  EXPECT_FLOAT_EQ(tip.x, world.Im3DVertices()[3].position.x);
  EXPECT_FLOAT_EQ(tip.y, world.Im3DVertices()[3].position.y);
  EXPECT_FLOAT_EQ(tip.z, world.Im3DVertices()[3].position.z);
  EXPECT_EQ(world.Particles()[0].type, 19);
  EXPECT_EQ(world.Particles()[0].lifespanMs, 1200);
}

}  // namespace
