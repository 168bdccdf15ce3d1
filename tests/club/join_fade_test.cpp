// The join fade over the club's game world: the settings as the INI gives
// them, nothing at all without the multiplayer client or off 1.0 EN, scene
// passes through the game's streaming and the fade without them, the
// collision store, and the black with its card drawn over the game's font
// state and put back.
#include "club/join_fade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "club/state.h"
#include "core/frame_context.h"
#include "game/addresses.h"
#include "game/hud.h"
#include "platform/host/host_platform.h"
#include "profiles/verified_build.h"
#include "tests/support/club_world.h"
#include "tests/support/plugin_state.h"

namespace {

using club::Club;
using testing_support::HasLineStarting;

// The fixture keeps its own clock, starting at 2,000,000 ms, and sets the host tick to the same
// value before any frame runs.
struct JoinFadeWorld : ::testing::Test {
  clubworld::ClubWorld world{8};
  uint64_t now = 2000000;

  void SetUp() override { platform::host::SetTickMs(now); }
  // Writes the settings under a [Club] section in the world folder. Each test that uses it does so
  // before its first frame.
  void Ini(const std::string& text) { std::ofstream(world.folder() + "Quorlatine.ini") << "[Club]\n" << text; }
  // One frame is an update and then a draw, both at the same tick. Afterwards the fixture clock
  // and the host tick both advance by ms (50 by default), so the next frame sees the later time.
  void Frame(uint32_t ms = 50) {
    core::FrameContext frame;
    frame.tickMs = now;
    club::UpdateJoinFade(frame);
    club::OnDrawJoinFade();
    now += ms;
    platform::host::SetTickMs(now);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  std::vector<std::string> FadeLines() const {
    std::vector<std::string> out;
    for (const std::string& l : world.Log())
      if (l.rfind("Join fade: ", 0) == 0) out.push_back(l);
    return out;
  }
};

// Twenty frames run without the client, then twenty with the client but a non-retail executable.
// Neither phase logs, draws or asks for unspaced creation.
TEST_F(JoinFadeWorld, NothingWithoutTheClientOrOffRetail) {
  world.AddPlayer({496.0f, -84.0f, 10.0f});
  Frames(20);
  world.LoadVcmp(true);
  profiles::Verified().IsRetailExecutable = false;
  Frames(20);
  EXPECT_TRUE(FadeLines().empty());
  EXPECT_TRUE(world.HudCalls().empty());
  EXPECT_FALSE(club::JoinFadeWantsUnspacedCreation());
}

// The logged limits show that 500 is raised to 1000 ms and a boot hold of 0 is kept. With no boot
// hold the first frame draws nothing, yet a later jump still starts a hold.
TEST_F(JoinFadeWorld, SettingsAreClampedAndABootHoldOfZeroStillFadesTeleports) {
  Ini("JoinFadeMaxMs=500\nJoinFadeBootMaxMs=0\n");
  world.LoadVcmp(true);
  CPed* player = world.AddPlayer({800.0f, -84.0f, 10.0f});
  Frame();
  std::vector<std::string> lines = FadeLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("(max 1000 ms, boot 0 ms)"), std::string::npos) << lines[0];
  EXPECT_TRUE(world.HudCalls().empty());

  // Moving from x = 800 to the door position between two frames is what the fade reports as a
  // teleport.
  player->entity.placement.pos = {496.0f, -84.0f, 10.0f};  // a jump to the door
  Frame();
  lines = FadeLines();
  EXPECT_TRUE(HasLineStarting(lines, "Join fade: hold start reason=teleport pos=496.0,-84.0,10.0"));
  EXPECT_TRUE(HasLineStarting(lines, "Join fade: arrived reason=teleport pos=496.0,-84.0,10.0"));
  EXPECT_TRUE(club::JoinFadeWantsUnspacedCreation());
  // Forty frames of 50 ms give 2000 ms, which is enough for the teleport hold to reach ready and
  // then visible.
  Frames(40);
  EXPECT_TRUE(HasLineStarting(FadeLines(), "Join fade: club ready reason=teleport"));
  EXPECT_TRUE(HasLineStarting(FadeLines(), "Join fade: visible reason=teleport"));
}

TEST_F(JoinFadeWorld, AJumpBetweenUpdatesIsSeenInTheDraw) {
  Ini("JoinFadeBootMaxMs=0\n");
  world.LoadVcmp(true);
  CPed* player = world.AddPlayer({800.0f, -84.0f, 10.0f});
  Frame();
  player->entity.placement.pos = {496.0f, -84.0f, 10.0f};
  // The jump happens after the update but before this draw, so the draw itself starts the hold,
  // logs it as seen in draw, and paints black in the same call. With no screen size set, the
  // rectangle is all zeros.
  club::OnDrawJoinFade();
  const std::vector<std::string> lines = FadeLines();
  EXPECT_TRUE(HasLineStarting(lines, "Join fade: hold start reason=teleport (seen in draw) pos=496.0,-84.0,10.0"));
  EXPECT_TRUE(HasLineStarting(lines,
                              "Join fade: arrived reason=teleport pos=496.0,-84.0,10.0 area=0 currArea=0 in_club=0 "
                              "dist_door=0.0 arrival=1 (seen in draw)"));
  EXPECT_EQ(world.HudCalls().at(0), "DrawRect 0.000 0.000 0.000 0.000 (0,0,0,255)");
}

TEST_F(JoinFadeWorld, BootCeilingAndTheScenePassesThroughTheGame) {
  // Both ceilings are lowered: 20000 is logged as 15000 and 90000 as 60000.
  Ini("JoinFadeMaxMs=20000\nJoinFadeBootMaxMs=90000\n");
  world.LoadVcmp(true);
  world.SetCurrentArea(3);
  CPed* player = world.AddPlayer({490.0f, -80.0f, 10.0f});
  player->entity.area = 2;
  Frame();
  const std::vector<std::string> lines = FadeLines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_NE(lines[0].find("Join fade: streaming verified, collision check 0x62A050, currArea "), std::string::npos);
  EXPECT_NE(lines[0].find("(max 15000 ms, boot 60000 ms)"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1],
            "Join fade: hold start reason=boot pos=490.0,-80.0,10.0 area=2 currArea=0 in_club=1 dist_door=7.2 (black "
            "until the player is at the Malibu, max 60000 ms)");
  EXPECT_TRUE(HasLineStarting(
      lines, "Join fade: scene pass #1 full=1 area=2 currArea=0 requested_before=0 took_ms=0 collision=1"));
  // These are the scene calls the game received during one frame, in the order it received them.
  EXPECT_EQ(world.SceneCalls(), (std::vector<std::string>{"begin", "full 1 490.0 -80.0 10.0", "full 2 490.0 -80.0 10.0",
                                                          "last 490.0 -80.0 10.0", "end"}));
}

TEST_F(JoinFadeWorld, AStreamingMismatchFadesWithoutScenePasses) {
  // Breaking one streaming routine turns off every scene pass but not the fade.
  world.BreakCode(game::Sym::ScenePassLast);
  world.LoadVcmp(true);
  world.AddPlayer({496.0f, -84.0f, 10.0f});
  // One hundred frames are 5000 ms, which is more than the 3050 ms hold (250 + 2500 + 300) that
  // the ready line reports.
  Frames(100);
  const std::vector<std::string> lines = FadeLines();
  EXPECT_TRUE(HasLineStarting(
      lines, "Join fade: streaming prologue mismatch: fade only, no scene pass, collision check 0x62A050"));
  EXPECT_TRUE(world.SceneCalls().empty());
  // Ready 250 ms after the arrival, the boot hold waits 2500 ms for a
  // respawn that never comes and 300 ms more, on collision and crowd alone.
  EXPECT_TRUE(HasLineStarting(lines,
                              "Join fade: club ready reason=boot hold_ms=3050 crowd 0/0 spawned before fade-in "
                              "scene_passes=1 light_passes=0 load_ms=0 spawn_seen=0"));
}

TEST_F(JoinFadeWorld, AnUnloadedCollisionSlotUnderThePlayerHoldsTheScene) {
  world.LoadVcmp(true);
  Frame();  // the code checks ran
  // The slot covers x from 480 to 500 and y from -100 to -70. The point at x = 496 falls inside
  // the unloaded slot and reads as not loaded, while x = 520 lies outside it.
  world.SetCollisionSlot(4, 500.0f, -70.0f, 480.0f, -100.0f, false);
  EXPECT_FALSE(club::IsCollisionStoreLoadedAt(496.0f, -84.0f));
  EXPECT_TRUE(club::IsCollisionStoreLoadedAt(520.0f, -84.0f));
  world.SetCollisionSlot(4, 500.0f, -70.0f, 480.0f, -100.0f, true);
  EXPECT_TRUE(club::IsCollisionStoreLoadedAt(496.0f, -84.0f));
  // When the game's own collision test answers false, even a point outside every slot reads as not
  // loaded.
  world.collisionTestAnswer = false;
  EXPECT_FALSE(club::IsCollisionStoreLoadedAt(520.0f, -84.0f));
}

TEST_F(JoinFadeWorld, TheBlackAndItsCardKeepTheGameFontState) {
  world.LoadVcmp(true);
  world.SetScreen(1280, 960);
  world.AddPlayer({800.0f, -84.0f, 10.0f});
  auto* details = reinterpret_cast<uint8_t*>(game::Resolve(game::Sym::FontDetails));
  // Every known byte of the font details is filled with a marker, so that any byte the fade leaves
  // changed after drawing would show up.
  std::memset(details, 0x5A, kFontDetailsKnownBytes);
  Frame();
  const std::vector<std::string>& calls = world.HudCalls();
  ASSERT_FALSE(calls.empty());
  // With a 1280 by 960 screen, the black covers the whole screen and is drawn first. The card's
  // text is centred at x = 640, and DrawFonts closes the list of calls.
  EXPECT_EQ(calls[0], "DrawRect 0.000 960.000 1280.000 0.000 (0,0,0,255)");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetCentreSize 1200.000"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "PrintString 640.000 364.286 MALIBU"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetColor (230,230,235,200)"), calls.end());
  EXPECT_EQ(calls.back(), "DrawFonts");
  EXPECT_EQ(details[0], 0x5A);  // SetColor wrote it; the fade put it back
}

}  // namespace
