/*
 * Tests the dispatch that runs in the game-process event each frame: the order of its steps, the
 * session tick and its status-file throttle, how Esc closes the plug-in menu while the game's Esc
 * is withheld, and the queue that defers ground traces asked for during rendering to the next
 * frame. The fixture tests boot a build, clear the recorded steps, run frames and compare the
 * recorded step names, as text, with ExpectedFrame. The two SceneryGroundQueue tests drive the
 * bounce queue directly, without the fixture, and check it against a list compared bit for bit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/game_process_frame.h"
#include "app/state.h"
#include "bounce/scenery_ground.h"
#include "bounce/state.h"
#include "core/log.h"
#include "core/status_files.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/events.h"
#include "game/game_addr.h"
#include "net/bridge_session.h"
#include "profiles/verified_build.h"
#include "tests/frame/frame_fixture.h"
#include "ui/state.h"

using namespace app;
using namespace bounce;
using namespace core;
using namespace game;
using namespace net;

using frame_testing::RecordedSteps;
using frame_testing::Step;
using frame_testing::StepNames;
using sim::Build;

namespace {

// The component steps every frame records, in order, after the optional session tick; a reordered
// dispatch shows up as a mismatch in the compared text.
const std::vector<std::string> kComponentOrder = {
    "UpdateVcmpPedLayoutFix", "ApplyFreeCameraSettings", "ApplyWidescreenSettings", "ReattachTransportHooks",
    "RestoreRenderFrames",    "UpdateLocalCrowd",        "UpdateClubChatter",       "UpdateJoinFade",
    "UpdateCityTraffic",      "UpdatePrivateTaxi",       "UpdateSmokingInference",  "UpdateBikeStand",
    "UpdateDanceSync",        "UpdateBoothScreen",
};

// Builds the step list for one frame: TickSession only when the session is on, then every
// component, then groundTraces trace steps, then the room group and the stage props; only the last
// three kinds are marked traceAllowed. For example, ExpectedFrame(false, 2) gives 14 components, 2
// traces and 2 closing steps, 18 in all.
std::vector<Step> ExpectedFrame(bool session, size_t groundTraces) {
  std::vector<Step> out;
  if (session) out.push_back({"TickSession", false});
  for (const std::string& name : kComponentOrder) out.push_back({name, false});
  for (size_t i = 0; i < groundTraces; ++i) out.push_back({"TraceSceneryGround", true});
  out.push_back({"UpdateClubRoomGroup", true});
  out.push_back({"UpdateStageProps", true});
  return out;
}

// Joins the names with "+" after trace-allowed steps, so a failed EXPECT_EQ prints the whole
// sequence and a wrong flag shows as plainly as a wrong order.
std::string StepsText(const std::vector<Step>& steps) {
  std::string out;
  for (const Step& s : steps) out += s.name + (s.traceAllowed ? "+ " : " ");
  return out;
}

class GameProcessFrameTest : public frame_testing::StartedPluginTest {};

TEST_F(GameProcessFrameTest, OneFrameRunsEveryStepInItsOrderBeforeTheGame) {
  struct Case {
    Build build;
    const char* ini;
    bool session;
  } cases[] = {
      {Build::En10, "", false},
      {Build::Steam, "[Net]\r\nEnabled=1\r\n", true},
      {Build::En10, "[Net]\r\nEnabled=0\r\n", false},
  };
  // The cases cover no ini, the session switched on under Steam, and the session switched off;
  // only the second expects TickSession.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(sim::BuildName(c.build)) + " " + c.ini);
    Boot(c.build, c.ini);
    // Cleared so the count of CGame::Process covers this frame alone.
    game_->CallLog().clear();
    game_->RunFrame();
    EXPECT_EQ(StepsText(RecordedSteps()), StepsText(ExpectedFrame(c.session, 0)));
    // Scenery tracing is allowed only inside the trace-allowed steps and is off again once the
    // frame ends.
    EXPECT_FALSE(bounce::Bounce().SceneryTraceAllowed);
    // The dispatch ran in the game-process event, ahead of CGame::Process.
    const auto& calls = game_->CallLog();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CGame::Process"), 1);
    // A second frame records the same sequence, so no step in the dispatch runs only once.
    RecordedSteps().clear();
    game_->RunFrame();
    EXPECT_EQ(StepsText(RecordedSteps()), StepsText(ExpectedFrame(c.session, 0)));
  }
}

TEST_F(GameProcessFrameTest, StatusFileFirstFrameThenAtMostOncePerSecond) {
  // stepMs is how far the clock moves after each frame; written holds, frame by frame, whether the
  // status file appeared. With 400 ms the frames fall at 0, 400, 800, 1200 and later; writes
  // happen at 0, 1200 and 2400, each at least 1000 ms after the previous write. With 999 ms the
  // writes fall at 0, 1998 and 3996.
  struct Case {
    uint64_t stepMs;
    std::vector<bool> written;
  } cases[] = {
      {400, {true, false, false, true, false, false, true, false}},
      {1000, {true, true, true, true}},
      {999, {true, false, true, false, true}},
      {5000, {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stepMs);
    Boot(Build::En10, "[Net]\r\nEnabled=1\r\n");
    const std::string path = folder_ + "QuorlatineNet.json";
    std::vector<bool> written;
    for (size_t frame = 0; frame < c.written.size(); ++frame) {
      // Removed before each frame, so a file found afterwards was written by that frame.
      std::remove(path.c_str());
      game_->RunFrame();
      // Frames only mark the file pending; nothing reaches the disk until this flush.
      core::WritePendingStatusFiles();
      std::string text;
      written.push_back(platform::ReadWholeFile(path, text));
      if (written.back()) {
        EXPECT_EQ(text, net::FormatSessionStatusJson(net::GetBridgeSession()));
      }
      platform::host::AdvanceTickMs(c.stepMs);
    }
    EXPECT_EQ(written, c.written);
    auto names = StepNames();
    // The session ticks on every frame, including the frames that write nothing.
    EXPECT_EQ(std::count(names.begin(), names.end(), "TickSession"), static_cast<std::ptrdiff_t>(c.written.size()));
  }
}

TEST_F(GameProcessFrameTest, SessionSwitchedOffNeitherTicksNorWrites) {
  Boot(Build::En10, "[Net]\r\nEnabled=0\r\n");
  for (int frame = 0; frame < 4; ++frame) {
    game_->RunFrame();
    platform::host::AdvanceTickMs(1500);
  }
  core::WritePendingStatusFiles();
  EXPECT_FALSE(platform::FileExists(platform::WideFromUtf8(folder_ + "QuorlatineNet.json")));
  auto names = StepNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "TickSession"), 0);

  // A reload that switches the session on takes effect at the next frame.
  const std::string on = "[Net]\r\nEnabled=1\r\n";
  platform::WriteWholeFile(folder_ + "Quorlatine.ini", on.data(), on.size());
  // Re-reads the ini with the session now on; the next frame ticks first and writes the file.
  app::LoadConfig(false);
  RecordedSteps().clear();
  game_->RunFrame();
  core::WritePendingStatusFiles();
  EXPECT_EQ(StepNames().front(), "TickSession");
  EXPECT_TRUE(platform::FileExists(platform::WideFromUtf8(folder_ + "QuorlatineNet.json")));
}

// One frame of the Esc table: what the player and the game do before the
// dispatch runs, and what holds after it.
struct EscFrame {
  // Whether the Esc key is reported down for this frame.
  bool escDown;
  uint16_t gameEsc;  // the game's Esc field before the frame
  bool frontEnd;     // the game's own front-end menu is shown
  bool menuOpen;     // after the frame
  // The Esc field expected after the dispatch: 0 where the dispatch cleared it.
  uint16_t gameEscAfter;
  // Expected App().EscWithheld after the frame; it stays set while the key that closed the menu is
  // held.
  bool withheld;
};

struct EscCase {
  const char* name;
  Build build;
  bool binding;  // the menu binding verified
  // Whether the plug-in menu is open before the first frame.
  bool menuOpenAtStart;
  std::vector<EscFrame> frames;
  // How often each of the two close log lines should appear over all frames; a case closes the
  // menu at most once.
  int escLines;
};

TEST_F(GameProcessFrameTest, EscClosesTheMenuAndIsWithheldFromThePauseMenu) {
  // In the first case, held Esc closes the menu on frame 0 and the field is cleared on each frame
  // while the key stays down. A release ends the withholding, and the next press passes 1 through
  // to the game.
  const EscCase cases[] = {
      {"held Esc closes once; the game sees no Esc until it is released and pressed again",
       Build::En10,
       true,
       true,
       {
           {true, 1, false, false, 0, true},
           {true, 1, false, false, 0, true},
           {true, 1, false, false, 0, true},
           {false, 0, false, false, 0, false},
           {true, 1, false, false, 1, false},
           {true, 1, false, false, 1, false},
       },
       1},
      {"the game's field alone closes; released at once",
       Build::Steam,
       true,
       true,
       {
           {false, 1, false, false, 0, false},
           {false, 1, false, false, 1, false},
       },
       1},
      {"the key alone closes while the game's field is clear",
       Build::En10,
       true,
       true,
       {{true, 0, false, false, 0, true}, {false, 0, false, false, 0, false}},
       1},
      {"front-end menu shown: the in-game menu is left alone",
       Build::En10,
       true,
       true,
       {{true, 1, true, true, 1, false}, {true, 1, true, true, 1, false}},
       0},
      {"front-end menu goes: the held Esc then closes the in-game menu",
       Build::En10,
       true,
       true,
       {{true, 1, true, true, 1, false}, {true, 1, false, false, 0, true}},
       1},
      {"menu closed: Esc belongs to the game",
       Build::En10,
       true,
       false,
       {{true, 1, false, false, 1, false}},
       0},
      {"Steam without a menu binding: nothing happens",
       Build::Steam,
       false,
       true,
       {{true, 1, false, true, 1, false}, {false, 1, false, true, 1, false}},
       0},
      {"open menu, no Esc anywhere: nothing happens",
       Build::En10,
       true,
       true,
       {{false, 0, false, true, 0, false}},
       0},
  };
  for (const EscCase& c : cases) {
    SCOPED_TRACE(c.name);
    Boot(c.build);
    // Clearing the binding models a build whose menu binding was not verified; the assert checks
    // that the boot left the state the case expects.
    if (!c.binding) profiles::Verified().ActiveMenuBinding = nullptr;
    ASSERT_EQ(profiles::Verified().ActiveMenuBinding != nullptr, c.binding);
    ui::Ui().PluginMenuState.open = c.menuOpenAtStart;
    // Resolves the game's Esc field from the pad symbol and the app's offset; each frame writes it
    // before the dispatch and reads it back afterwards.
    const uintptr_t escField = game::Resolve(game::Sym::PadTempKeyState) + app::kPadEscFieldOffset;
    const uintptr_t frontEnd = game::Resolve(game::Sym::FrontEndMenuManager) + 0x38;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      const EscFrame& f = c.frames[i];
      SCOPED_TRACE("frame " + std::to_string(i));
      platform::host::SetKeyDown(app::kEscVirtualKey, f.escDown);
      game::WriteGame<uint16_t>(escField, f.gameEsc);
      game::WriteGame<uint8_t>(frontEnd, f.frontEnd ? 1 : 0);
      // Only the dispatch runs, not a whole game frame, so the field read back is exactly what the
      // dispatch left.
      app::OnGameProcessFrame();
      EXPECT_EQ(ui::Ui().PluginMenuState.open, f.menuOpen);
      EXPECT_EQ(game::ReadGame<uint16_t>(escField), f.gameEscAfter);
      EXPECT_EQ(app::App().EscWithheld, f.withheld);
    }
    const auto log = LogLines();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) {
                              return testing_support::AfterTick(l) ==
                                     "Esc closed the Quorlatine menu; Esc edge withheld from the pause menu";
                            }),
              c.escLines);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) {
                              return testing_support::AfterTick(l) == "Quorlatine menu closed";
                            }),
              c.escLines);
  }
}

// Rendering of the first frame asks for the ground under two boxes, one of
// them twice.
const SceneryBox kBoxA = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
const SceneryBox kBoxB = {-1.0f, -2.0f, 0.5f, 1.0f, 2.0f, 8.0f};
// One-shot flag: the drawing callback asks for the ground during the first frame's rendering only.
bool g_askDuringRendering = false;

// Asks for A, B, then A again. The first answer is false with the ground set to A's floor, 3.0.
// The repeated A is not queued a second time, so the pending list ends up holding A and B.
void AskForGroundWhileRendering() {
  if (!g_askDuringRendering) return;
  g_askDuringRendering = false;
  float ground = 99.0f;
  EXPECT_FALSE(bounce::TraceSceneryGround(kBoxA, ground));
  EXPECT_EQ(ground, kBoxA.minZ);
  bounce::TraceSceneryGround(kBoxB, ground);
  bounce::TraceSceneryGround(kBoxA, ground);
}

// Compares byte for byte, as the queue keys its boxes. memcmp is skipped for empty lists, whose
// data() may be null.
bool SameBoxes(const std::vector<bounce::SceneryBox>& a, const std::vector<bounce::SceneryBox>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(bounce::SceneryBox)) == 0);
}

TEST_F(GameProcessFrameTest, GroundRequestFromRenderingIsTracedNextFrameBeforeRoomGroupAndStageProps) {
  Boot(Build::En10);
  game::drawingEvent.AddAfter(&AskForGroundWhileRendering);
  g_askDuringRendering = true;
  // The game's ground trace, which finds nothing: each box is tried at all
  // of its sample points.
  int traces = 0;
  // Registers a ground trace that finds nothing. It counts its calls and checks that tracing is
  // allowed while each call runs.
  game_->RegisterFunction<bounce::GroundTraceSignature>(
      game::Resolve(game::Sym::GroundTrace), [&](const game::RwV3d*, float, GroundTraceHit*, game::Ptr32<CEntity>*,
                                                 bool, bool, bool, bool, bool, bool, uint32_t) {
        EXPECT_TRUE(bounce::Bounce().SceneryTraceAllowed);
        ++traces;
        return false;
      });

  game_->RunFrame();
  EXPECT_EQ(StepsText(RecordedSteps()), StepsText(ExpectedFrame(false, 0)));
  EXPECT_TRUE(SameBoxes(bounce::Bounce().SceneryGroundCache.deferred.Boxes(), {kBoxA, kBoxB}));
  // The first frame only queues; nothing is traced while rendering.
  EXPECT_EQ(traces, 0);

  RecordedSteps().clear();
  game_->RunFrame();
  EXPECT_EQ(StepsText(RecordedSteps()), StepsText(ExpectedFrame(false, 2)));
  EXPECT_TRUE(bounce::Bounce().SceneryGroundCache.deferred.empty());
  EXPECT_FALSE(bounce::Bounce().SceneryTraceAllowed);
  // The second frame traces both boxes, one step each, and tries every sample point of each box: 2
  // * kGroundSampleCount calls in all.
  EXPECT_EQ(traces, 2 * static_cast<int>(bounce::kGroundSampleCount));

  RecordedSteps().clear();
  game_->RunFrame();
  EXPECT_EQ(StepsText(RecordedSteps()), StepsText(ExpectedFrame(false, 0)));
}

TEST(SceneryGroundQueue, OnlyRenderTimeCallersQueueAndEqualBoxesOnce) {
  const auto trace = static_cast<game::GameAddr>(game::Resolve(game::Sym::GroundTrace));
  game::RegisterGameFunction<bounce::GroundTraceSignature>(
      trace, [](const game::RwV3d*, float, GroundTraceHit*, game::Ptr32<CEntity>*, bool, bool, bool, bool, bool, bool,
                uint32_t) { return false; });
  float ground = 0;
  // While tracing is allowed the call traces at once and queues nothing; with no hit, it answers
  // the box's floor.
  bounce::Bounce().SceneryTraceAllowed = true;
  EXPECT_FALSE(bounce::TraceSceneryGround(kBoxA, ground));
  EXPECT_EQ(ground, kBoxA.minZ);
  EXPECT_TRUE(bounce::Bounce().SceneryGroundCache.deferred.empty());
  bounce::Bounce().SceneryTraceAllowed = false;
  // With tracing disallowed and the trace unregistered, the calls below only queue.
  game::seam::Unregister(trace);

  // Boxes are keys bit for bit: -0 and +0 are two boxes.
  bounce::SceneryBox plusZero = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
  bounce::SceneryBox minusZero = plusZero;
  minusZero.minX = -0.0f;
  bounce::TraceSceneryGround(plusZero, ground);
  bounce::TraceSceneryGround(minusZero, ground);
  TraceSceneryGround(plusZero, ground);
  EXPECT_TRUE(SameBoxes(bounce::Bounce().SceneryGroundCache.deferred.Boxes(), {plusZero, minusZero}));

  // A full list refuses new boxes and still answers with the box's floor.
  bounce::TakeDeferredGroundRequests();
  for (size_t i = 0; i < bounce::kMaxPendingGroundRequests; ++i)
    EXPECT_TRUE(bounce::QueueGroundRequest({float(i), 0, 0, float(i) + 1, 1, 1}));
  bounce::SceneryBox late = {-5, -5, -7, 5, 5, 5};
  EXPECT_FALSE(bounce::QueueGroundRequest(late));
  EXPECT_FALSE(bounce::TraceSceneryGround(late, ground));
  EXPECT_EQ(ground, -7.0f);
  EXPECT_EQ(bounce::Bounce().SceneryGroundCache.deferred.size(), bounce::kMaxPendingGroundRequests);
  // A box that is already pending is accepted even on a full list; the box from i = 0 matches it.
  EXPECT_TRUE(bounce::QueueGroundRequest({0, 0, 0, 1, 1, 1}));  // already pending

  // Taking the requests returns every pending box and leaves the list empty.
  std::vector<bounce::SceneryBox> taken = bounce::TakeDeferredGroundRequests();
  EXPECT_EQ(taken.size(), bounce::kMaxPendingGroundRequests);
  EXPECT_TRUE(bounce::Bounce().SceneryGroundCache.deferred.empty());
}

// The queue answers and orders exactly as a walk over the pending list with a
// bitwise comparison would: through a full list, drains, and boxes that only
// a bitwise key tells apart or together (-0 and +0, NaNs of two payloads).
TEST(SceneryGroundQueue, AnswersAndOrderMatchAWalkOverThePendingList) {
  // Builds a float from raw bits, so the odd values include NaNs with different payloads that only
  // a bitwise key tells apart.
  auto withBits = [](uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  };
  const float odd[] = {0.0f, -0.0f, withBits(0x7FC00000u), withBits(0x7FC00001u), withBits(0xFFC00000u)};
  std::vector<bounce::SceneryBox> reference;
  // The reference accepts a duplicate without adding it, even when full; otherwise it refuses once
  // the cap is reached.
  auto referenceAdd = [&](const bounce::SceneryBox& box) {
    for (const auto& p : reference)
      if (std::memcmp(&p, &box, sizeof(box)) == 0) return true;
    if (reference.size() >= bounce::kMaxPendingGroundRequests) return false;
    reference.push_back(box);
    return true;
  };

  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so every run makes the same requests.
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  size_t refusals = 0, repeats = 0;
  for (int round = 0; round < 3; ++round) {
    // Enough requests from a pool a little larger than the list to fill it,
    // meet many boxes already pending and be refused past the cap.
    for (int i = 0; i < 6000; ++i) {
      const uint32_t r = next();
      // minX takes one of 2300 values; about one request in seven swaps minY for one of the odd
      // values.
      bounce::SceneryBox box = {float((r >> 8) % 2300), 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
      if (r % 7 == 0) box.minY = odd[(r >> 4) % 5];
      const size_t before = reference.size();
      const bool expected = referenceAdd(box);
      // Counts refusals past the cap and accepted repeats; both must occur by the end, so both
      // paths were exercised.
      refusals += !expected;
      repeats += expected && reference.size() == before;
      ASSERT_EQ(bounce::QueueGroundRequest(box), expected) << round << " " << i;
    }
    ASSERT_TRUE(SameBoxes(bounce::Bounce().SceneryGroundCache.deferred.Boxes(), reference)) << round;
    // Draining returns the same list and empties the queue, so each round starts from nothing.
    ASSERT_TRUE(SameBoxes(bounce::TakeDeferredGroundRequests(), reference)) << round;
    reference.clear();
  }
  EXPECT_GT(refusals, 0u);
  EXPECT_GT(repeats, 0u);
}

}  // namespace
