// The dance sync over the club's game world: the cycle of a dance from its
// length, the speed that locks it to the beat and its clamps, the paused
// game, DJ mode waiting for its clock, the gates, the routine check, the
// video dancers' own beat slots, and the status file in every state.
#include "club/dance_sync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "beat/state.h"
#include "club/state.h"
#include "core/frame_context.h"
#include "game/addresses.h"
#include "profiles/verified_build.h"
#include "tests/support/club_world.h"
#include "tests/support/json/json_reader.h"
#include "tests/support/plugin_state.h"

namespace {

using club::Club;

constexpr int16_t kModel = 20;  // (20 * 3 + id) mod 4 is the slot

int32_t SlotOf(int32_t anim) { return (kModel * 3 + anim) % 4; }

struct DanceSync : ::testing::Test {
  clubworld::ClubWorld world{16};
  uint64_t now = 100000;

  void SetUp() override { Club().SyncDances = 1; }

  // A ped playing a "strip" dance of this length, at a current time.
  CAnimBlendAssociation* Dancer(int32_t anim, float length, float currentTime, const char* name = "strip_dance") {
    CPed* ped = world.AddPed(kModel);
    CAnimBlendAssociation* a = world.AddAssociation(ped, 28, static_cast<int16_t>(anim), 0, 1.0f, 0.0f);
    a->hierarchy.set(world.AddHierarchy(length, name));
    a->currentTime = currentTime;
    a->speed = 1.0f;
    return a;
  }
  void Run(double beatCount, bool paused = false) {
    core::FrameContext frame;
    frame.tickMs = now;
    frame.beatCount = beatCount;
    frame.paused = paused;
    club::UpdateDanceSync(frame);
  }
  std::string File() const { return testing_support::ReadText(world.folder() + "QuorlatineClubDance.json"); }
};

TEST(DanceCycle, FourBeatsPerTwoSecondsWithinFourToThirtyTwo) {
  struct Case {
    int32_t dance;
    float length;
    bool video;
    int32_t beats;
  } cases[] = {
      {230, 4.0f, false, 8},  {230, 1.0f, false, 4}, {230, 40.0f, false, 32}, {230, 0.3f, false, 4},
      {232, 7.0f, false, 16}, {227, 4.0f, true, 16}, {229, 1.0f, true, 16},   {228, 40.0f, true, 4},
      {231, 4.0f, true, 4},   {227, 4.0f, false, 8}, {230, 4.0f, true, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(club::DanceCycleBeats(c.dance, c.length, c.video), c.beats) << c.dance << " " << c.length;
}

// A dancer exactly on its target plays its cycle in the beats the table
// gives: the speed is length * tempo / (cycle * 60).
TEST_F(DanceSync, OnTargetDancersPlayTheirCycleAtTheTempo) {
  const double beat = 3.0;
  struct Case {
    int32_t anim;
    float length;
    int32_t cycle;
  } cases[] = {{230, 4.0f, 8}, {232, 1.0f, 4}, {229, 40.0f, 32}};
  std::vector<CAnimBlendAssociation*> dancers;
  for (const Case& c : cases) {
    const double target = std::fmod((SlotOf(c.anim) + beat) / c.cycle, 1.0);
    dancers.push_back(Dancer(c.anim, c.length, static_cast<float>(target * c.length)));
  }
  Run(beat);
  for (size_t i = 0; i < dancers.size(); ++i)
    EXPECT_NEAR(dancers[i]->speed, cases[i].length * 135.0 / (cases[i].cycle * 60.0), 1e-4) << cases[i].anim;
  const testing_support::Json j = testing_support::Json::parse(File());
  EXPECT_EQ(j["dancers"], 3);
  EXPECT_EQ(j["bpm"], 135);
  EXPECT_EQ(j["beat"], 3);
  EXPECT_LT(j["mean_cycle_error"].get<double>(), 1e-6);
}

// Behind its target a dancer speeds up, ahead it slows; the speed stays
// within 0.05 and 4.0; a paused game stops every dance.
TEST_F(DanceSync, ErrorSteersAndIsClamped) {
  // A tempo below 20 counts as 20 (the file keeps what was set).
  beat::Beat().PluginBounceSettings.BPM = 10.0;
  // Cycle 4, base 1/12: half a cycle ahead of its target, it would go
  // backwards.
  CAnimBlendAssociation* slow = Dancer(230, 1.0f, 0.5f);
  // Cycle 32, base 5/12: behind by 3/32 of a cycle, it would run at 7.9.
  CAnimBlendAssociation* fast = Dancer(229, 40.0f, 0.0f);
  const double beat = std::fmod(4.0 - SlotOf(230), 4.0);  // the slow dancer's target is 0
  Run(beat);
  EXPECT_FLOAT_EQ(slow->speed, 0.05f);
  EXPECT_FLOAT_EQ(fast->speed, 4.0f);
  EXPECT_EQ(testing_support::Json::parse(File())["bpm"], 10);

  Run(beat, /*paused=*/true);
  EXPECT_EQ(slow->speed, 0.0f);
  EXPECT_EQ(fast->speed, 0.0f);
}

// In DJ mode without a live clock the speeds stay as they were, except that a
// paused game still stops them; with the clock live its tempo counts.
TEST_F(DanceSync, DjModeWaitsForItsClock) {
  CAnimBlendAssociation* a = Dancer(230, 4.0f, 0.0f);
  a->speed = 0.7f;
  beat::Beat().DjMode = true;
  beat::Beat().DjClockLive = false;
  Run(0.0);
  EXPECT_EQ(a->speed, 0.7f);
  Run(0.0, true);
  EXPECT_EQ(a->speed, 0.0f);
}

// Off 1.0 EN, with SyncDances off, with the routine's bytes changed or for
// associations that are not synced dances, nothing changes and (for the
// gates) no file is written.
TEST_F(DanceSync, GatesAndSkippedAssociationsChangeNothing) {
  CAnimBlendAssociation* a = Dancer(230, 4.0f, 1.0f);
  profiles::Verified().IsRetailExecutable = false;
  Run(1.0);
  profiles::Verified().IsRetailExecutable = true;
  Club().SyncDances = 0;
  Run(1.0);
  EXPECT_EQ(a->speed, 1.0f);
  EXPECT_TRUE(File().empty());

  Club().SyncDances = 1;
  const std::vector<CAnimBlendAssociation*> skipped = {
      Dancer(230, 4.0f, 1.0f, "riot_dance"),  // not a "strip_" animation
      Dancer(230, 0.25f, 0.1f),               // too short
      Dancer(230, 60.0f, 1.0f),               // too long
      Dancer(226, 4.0f, 1.0f),                // not a synced dance
  };
  CPed* wrongGroup = world.AddPed(kModel);
  CAnimBlendAssociation* riot = world.AddAssociation(wrongGroup, 27, 230, 0, 1.0f, 0.0f);
  riot->hierarchy.set(world.AddHierarchy(4.0f, "strip_x"));
  riot->speed = 1.0f;
  Run(1.0);
  EXPECT_NE(a->speed, 1.0f);
  for (CAnimBlendAssociation* s : skipped) EXPECT_EQ(s->speed, 1.0f);
  EXPECT_EQ(riot->speed, 1.0f);
  EXPECT_EQ(testing_support::Json::parse(File())["dancers"], 1);
}

// An association behind a foreign vtable ends that ped's walk: what follows
// it is not touched.
TEST_F(DanceSync, ForeignAssociationEndsThePedsWalk) {
  CAnimBlendAssociation* a = Dancer(230, 4.0f, 1.0f);
  a->vtable = 0x12345678;
  CPed* ped = world.PedAt(0);
  CAnimBlendAssociation* behind = world.AddAssociation(ped, 28, 231, 0, 1.0f, 0.0f);
  behind->hierarchy.set(world.AddHierarchy(4.0f, "strip_b"));
  behind->speed = 1.0f;
  Run(1.0);
  EXPECT_EQ(a->speed, 1.0f);
  EXPECT_EQ(behind->speed, 1.0f);
}

TEST(DanceSyncRoutine, MismatchDisablesTheSyncForTheRun) {
  clubworld::ClubWorld world{8};
  Club().SyncDances = 1;
  world.game().Write(game::En10(game::Sym::AnimFirstAssociation), {0x90});
  CPed* ped = world.AddPed(20);
  CAnimBlendAssociation* a = world.AddAssociation(ped, 28, 230, 0, 1.0f, 0.0f);
  a->hierarchy.set(world.AddHierarchy(4.0f, "strip_a"));
  a->speed = 1.0f;
  core::FrameContext frame;
  frame.tickMs = 5000;
  club::UpdateDanceSync(frame);
  frame.tickMs = 7000;
  club::UpdateDanceSync(frame);
  EXPECT_EQ(a->speed, 1.0f);
  const std::vector<std::string> log = world.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Club dance sync disabled: signature mismatch"), 1);
  EXPECT_TRUE(testing_support::ReadText(world.folder() + "QuorlatineClubDance.json").empty());
}

// A video dancer of the club takes its record's beat slot; other peds and
// dances the hash of model and animation.
TEST_F(DanceSync, VideoDancersTakeTheirActorsBeatSlot) {
  Club().VideoDance = 1;
  CAnimBlendAssociation* a = Dancer(228, 4.0f, 0.0f);  // cycle 4 with VideoDance on
  CPed* ped = world.PedAt(0);
  club::ActorRecord record;
  record.ped = ped;
  record.handle = world.HandleOf(ped);
  record.beatSlot = 3;
  record.danceAnim = 228;
  Club().ClubActors = {record};
  // Beat 1: slot 3 puts the target at 0 (on time), the hashed slot would not.
  ASSERT_NE(SlotOf(228), 3);
  Run(1.0);
  EXPECT_NEAR(a->speed, 4.0 * 135.0 / (4 * 60.0), 1e-4);
  EXPECT_LT(testing_support::Json::parse(File())["mean_cycle_error"].get<double>(), 1e-6);
}

// The file is rewritten at most once a second and parses in every state: no
// dancer, and a beat count that is not a number.
TEST_F(DanceSync, StatusFileCadenceAndEveryStateParses) {
  Run(2.5);
  EXPECT_EQ(File(), "{\"dancers\":0,\"bpm\":135,\"beat\":2.5,\"mean_cycle_error\":0}");
  now += 999;
  Run(7.0);
  EXPECT_EQ(testing_support::Json::parse(File())["beat"], 2.5);
  now += 1;
  Dancer(230, 4.0f, 1.0f);
  Run(std::numeric_limits<double>::quiet_NaN());
  const testing_support::Json j = testing_support::Json::parse(File());
  ASSERT_FALSE(j.is_discarded()) << File();
  EXPECT_TRUE(j["beat"].is_null());
  EXPECT_TRUE(j["mean_cycle_error"].is_null());
  EXPECT_EQ(club::FormatClubDanceStatus(2, 128.5, 1e7, 0.125),
            "{\"dancers\":2,\"bpm\":128.5,\"beat\":1e+07,\"mean_cycle_error\":0.125}");
}

}  // namespace
