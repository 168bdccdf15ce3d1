// The join fade's timeline over scripted snapshots: arrival by distance, the
// teleport detector, readiness and the respawn wait of the boot hold, the
// fade-in's alpha, time-outs and the hard deadline, and the settings' clamps.
#include "club/join_fade_timeline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using club::FadeTimeline;
using club::JoinFadeState;
using club::JoinFadeStep;
using club::PlayerSnapshot;
using club::Vec3;

// A point at a distance from the club door (496, -84), due north of it.
Vec3 FromDoor(float metres) { return {496.0f, -84.0f + metres, 10.0f}; }

struct Timeline {
  JoinFadeState settings = club::JoinFadeSettingsFrom(1, 6000, 15000);
  FadeTimeline t;
  uint64_t now = 100000;
  PlayerSnapshot p;

  Timeline() {
    p.present = true;
    p.pos = FromDoor(500.0f);
    p.area = 0x0211;
    p.collisionLoaded = true;
  }
  JoinFadeStep Step() {
    p.tick = now;
    return club::StepJoinFadeArrival(t, settings, p);
  }
  // Steps every 50 ms until the condition holds or the time is up; the step
  // that made it hold.
  template <class Condition>
  JoinFadeStep StepUntil(Condition condition, uint64_t limitMs) {
    const uint64_t end = now + limitMs;
    JoinFadeStep step;
    while (now <= end) {
      step = Step();
      if (condition(step)) return step;
      now += 50;
    }
    ADD_FAILURE() << "not within " << limitMs << " ms";
    return step;
  }
  void BootHold() { club::StartFadeTimeline(t, settings, club::kFadeReasonBoot, now, club::IsNearClubDoor(p.pos), 0); }
};

TEST(JoinFadeTimeline, ArrivalWithin150MetresOfTheDoor) {
  for (const auto& [metres, arrives] : {std::pair{149.0f, true}, {150.0f, false}}) {
    Timeline f;
    f.BootHold();
    ASSERT_EQ(f.t.state, club::kFadeHold);
    f.p.pos = FromDoor(metres);
    f.t.trackerArmed = true;  // no jump: the player was already there
    f.t.trackerPos = f.p.pos;
    const JoinFadeStep step = f.Step();
    EXPECT_EQ(step.arrived, arrives) << metres;
    EXPECT_EQ(f.t.state, arrives ? club::kFadeLoading : club::kFadeHold) << metres;
    if (arrives) {
      EXPECT_EQ(step.pass, 1);
      EXPECT_EQ(f.t.deadline, f.now + 6000);
    }
  }
}

TEST(JoinFadeTimeline, AJumpOf20MetresIntoTheClubIsATeleport) {
  for (const auto& [jump, teleport] : {std::pair{19.9f, false}, {20.0f, true}}) {
    Timeline f;
    f.p.pos = FromDoor(10.0f);
    EXPECT_FALSE(f.Step().holdStarted);  // arms the tracker
    f.now += 50;
    f.p.pos = FromDoor(10.0f + jump);
    const JoinFadeStep step = f.Step();
    EXPECT_EQ(step.holdStarted, teleport) << jump;
    EXPECT_EQ(f.t.state, teleport ? club::kFadeLoading : club::kFadeIdle) << jump;
    if (teleport) {
      EXPECT_EQ(f.t.reason, club::kFadeReasonTeleport);
      EXPECT_EQ(f.t.hardDeadline, f.now + 12000);
    }
  }
  // A long jump that lands far from the club is nothing either.
  Timeline far;
  far.Step();
  far.p.pos = FromDoor(900.0f);
  EXPECT_FALSE(far.Step().holdStarted);
}

TEST(JoinFadeTimeline, ABootHoldWithoutRespawnFadesIn2800MsAfterFirstReadiness) {
  Timeline f;
  f.p.pos = FromDoor(5.0f);
  f.BootHold();
  ASSERT_EQ(f.t.state, club::kFadeLoading);
  ASSERT_TRUE(f.t.waitRespawn);
  f.settings.maxMs = 15000;  // the arrival's limit is not what ends it here
  f.t.deadline = f.now + 15000;
  f.StepUntil([](const JoinFadeStep&) { return true; }, 0);  // the full pass
  ASSERT_EQ(f.t.passCount, 1);
  f.now += 50;
  f.StepUntil([&](const JoinFadeStep&) { return f.t.firstReadyAt != 0; }, 1000);
  const uint64_t firstReady = f.t.firstReadyAt;
  const JoinFadeStep ready = f.StepUntil([](const JoinFadeStep& s) { return s.clubReady; }, 5000);
  EXPECT_TRUE(ready.clubReady);
  EXPECT_EQ(f.now - firstReady, 2800u);
  EXPECT_EQ(f.t.state, club::kFadeIn);

  // A respawn in the club ends the wait at once (after the 300 ms run).
  Timeline g;
  g.p.pos = FromDoor(5.0f);
  g.p.inClub = true;
  g.BootHold();
  g.Step();
  g.p.spawnCount = 1;
  g.now += 300;
  g.StepUntil([&](const JoinFadeStep&) { return g.t.firstReadyAt != 0; }, 1000);
  const uint64_t gReady = g.t.firstReadyAt;
  g.StepUntil([](const JoinFadeStep& s) { return s.clubReady; }, 5000);
  EXPECT_EQ(g.now - gReady, 300u);
}

TEST(JoinFadeTimeline, TheCrowdAndTheDeadline) {
  struct Case {
    const char* what;
    bool localCrowd;
    bool castListed;
    int32_t spawned;
    bool ready;
  };
  const Case cases[] = {
      {"LocalCrowd off counts as ready", false, false, 0, true},
      {"every considered actor spawned", true, true, 4, true},
      {"one missing", true, true, 3, false},
      {"no cast prepared", true, false, 0, false},
  };
  for (const Case& c : cases) {
    Timeline f;
    f.p.pos = FromDoor(5.0f);
    f.p.localCrowd = c.localCrowd;
    f.p.crowdListNonEmpty = c.castListed;
    f.p.crowdConsidered = c.castListed ? 4 : 0;
    f.p.crowdSpawned = c.spawned;
    f.p.tick = f.now;
    club::StartFadeTimeline(f.t, f.settings, club::kFadeReasonTeleport, f.now, true, 0);
    const JoinFadeStep end = f.StepUntil([](const JoinFadeStep& s) { return s.clubReady || s.timedOut; }, 7000);
    EXPECT_EQ(end.clubReady, c.ready) << c.what;
    EXPECT_EQ(end.timedOut, !c.ready) << c.what;
    if (!c.ready) {
      EXPECT_EQ(f.now, f.t.start + 6000) << c.what;
    }
  }
}

TEST(JoinFadeTimeline, FadeInAlphaAndATeleportDuringIt) {
  Timeline f;
  f.t.state = club::kFadeIn;
  f.t.fadeStart = f.now;
  EXPECT_EQ(club::JoinFadeAlpha(f.t, f.now), 255);
  EXPECT_EQ(club::JoinFadeAlpha(f.t, f.now + 225), 127);
  EXPECT_EQ(club::JoinFadeAlpha(f.t, f.now + 449), 0);
  EXPECT_EQ(club::JoinFadeAlpha(f.t, f.now - 10), 255);
  f.t.state = club::kFadeHold;
  EXPECT_EQ(club::JoinFadeAlpha(f.t, f.now + 5000), 255);
  f.t.state = club::kFadeIdle;
  EXPECT_EQ(club::JoinFadeAlpha(f.t, f.now), 0);

  // Fading in, the player jumps into the club again: black once more.
  f.t.state = club::kFadeIn;
  f.p.pos = FromDoor(400.0f);
  f.Step();
  f.now += 100;
  f.p.pos = FromDoor(3.0f);
  EXPECT_TRUE(f.Step().holdStarted);
  EXPECT_EQ(f.t.state, club::kFadeLoading);
  // Left alone, the fade-in ends 450 ms after it began.
  Timeline g;
  g.t.state = club::kFadeIn;
  g.t.fadeStart = g.now;
  g.now += 449;
  EXPECT_FALSE(g.Step().visible);
  g.now += 1;
  EXPECT_TRUE(g.Step().visible);
  EXPECT_EQ(g.t.state, club::kFadeIdle);
}

TEST(JoinFadeTimeline, ReArrivalsNeverPushTheDeadlinePastTheHardOne) {
  Timeline f;
  f.p.pos = FromDoor(5.0f);
  f.Step();  // arms the tracker
  f.p.pos = FromDoor(60.0f);
  ASSERT_TRUE(f.Step().holdStarted);
  const uint64_t hard = f.t.hardDeadline;
  EXPECT_EQ(hard, f.now + 12000);
  for (int i = 0; i < 40; ++i) {
    f.now += 500;
    f.p.pos = FromDoor(i % 2 ? 60.0f : 5.0f);
    JoinFadeStep step = f.Step();
    EXPECT_LE(f.t.deadline, hard);
    if (step.timedOut) break;
  }
  EXPECT_TRUE(f.t.timedOut);
  EXPECT_EQ(f.t.fadeStart, hard);
}

TEST(JoinFadeTimeline, SettingsClamps) {
  struct Case {
    uint32_t joinFade, maxMs, bootMs;
    bool enabled;
    uint64_t wantMax, wantBoot;
  };
  const Case cases[] = {
      {1, 500, 15000, true, 1000, 15000},
      {1, 20000, 15000, true, 15000, 15000},
      {1, 6000, 90000, true, 6000, 60000},
      {1, 6000, 0, true, 6000, 0},
      {0, 6000, 15000, false, 6000, 15000},
      {7, 1000, 60000, true, 1000, 60000},
      {1, 4294967295u, 4294967295u, true, 15000, 60000},
  };
  for (const Case& c : cases) {
    const JoinFadeState s = club::JoinFadeSettingsFrom(c.joinFade, c.maxMs, c.bootMs);
    EXPECT_EQ(s.enabled, c.enabled);
    EXPECT_EQ(s.maxMs, c.wantMax) << c.maxMs;
    EXPECT_EQ(s.bootMaxMs, c.wantBoot) << c.bootMs;
  }
  // No boot hold, yet a teleport still holds the picture.
  Timeline f;
  f.settings = club::JoinFadeSettingsFrom(1, 6000, 0);
  f.p.pos = FromDoor(300.0f);
  f.Step();
  f.p.pos = FromDoor(2.0f);
  EXPECT_TRUE(f.Step().holdStarted);
}

}  // namespace
