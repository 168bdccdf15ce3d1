// The choreography over the club's game world: the plan and its line, the
// phases a guest goes through, facing its group, a guest that missed the
// plan, the return to dancing when the beat comes back, regrouping the
// partnerless, and the crowd driver starting a plan when DJ mode has no beat.
#include "club/crowd_choreography.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "beat/state.h"
#include "club/club_local_transform.h"
#include "club/crowd_plan.h"
#include "club/local_crowd.h"
#include "club/state.h"
#include "core/frame_context.h"
#include "game/pool.h"
#include "platform/host/host_platform.h"
#include "platform/udp.h"
#include "tests/djclock/osc_test_packets.h"
#include "tests/support/club_world.h"
#include "tests/support/fresh_plugin.h"

namespace {

using club::ActorRecord;
using club::ChoreographyKind;
using club::Club;
using club::Vec3;

Vec3 Local(float u, float v, float z = 9.94f) {
  const club::Vec2 w = club::ClubLocalToWorld(u, v);
  return {w.x, w.y, z};
}

size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// The club on 1.0 EN with both animation blocks in memory, the player on the
// dance floor, and the guests a test adds.
struct ChoreographyWorld {
  clubworld::ClubWorld world{40};
  uint64_t now = 900000;

  void Start() {
    Club().LocalCrowd = 1;
    Club().RiotAnimsLoaded = 1;
    Club().MalibuClapReady = 1;
    platform::host::SetTickMs(now);
    world.loadSteps = 0;
    world.LoadAnimBlock(sim::ClubGame::kStripBlock);
    world.LoadAnimBlock(sim::ClubGame::kRiotBlock);
    const Vec3 p = Local(13.5f, 0.0f);
    world.AddPlayer({p.x, p.y, p.z});
  }
  // A guest whose ped stands at its home, already made.
  ActorRecord& AddGuest(int32_t model, Vec3 home, int32_t dance = 228) {
    ActorRecord r;
    r.model = model;
    r.danceAnim = dance;
    r.home = home;
    r.heading = 1.0f;
    CPed* ped = world.AddPed(static_cast<int16_t>(model));
    ped->entity.placement.pos = {home.x, home.y, home.z};
    ped->rotationCur = 1.0f;
    r.ped = ped;
    r.handle = world.HandleOf(ped);
    Club().ClubActors.push_back(r);
    return Club().ClubActors.back();
  }
  std::optional<game::PoolView> Pool() const { return game::ReadPedPool(); }
  void Plan(bool stopped) {
    Club().music.waiting = 1;
    const auto pool = Pool();
    club::UpdateCrowdMusicState(now, stopped, &*pool);
  }
  bool Drive(size_t i) {
    const auto pool = Pool();
    ActorRecord& r = Club().ClubActors[i];
    return club::UpdateGuestDance(r, static_cast<uint32_t>(i), r.ped, now, &*pool);
  }
  bool Blended(const ActorRecord& r, int32_t group, int32_t anim) const {
    const auto& b = world.Blends();
    return std::any_of(b.begin(), b.end(), [&](const sim::BlendCall& c) {
      return c.clump == r.ped->entity.rwObject.get() && c.group == group && c.anim == anim;
    });
  }
};

struct Choreography : ::testing::Test, ChoreographyWorld {
  void SetUp() override { Start(); }
};

// Four pairs' worth of guests, a DJ and one guest not in the room: the plan
// after a live beat, with its exact line.
TEST_F(Choreography, PlanAndItsLine) {
  for (int i = 0; i < 8; ++i) AddGuest(i % 2 ? 37 : 22, Local(4.0f + static_cast<float>(i / 2) * 3.0f, (i % 2) * 1.0f));
  AddGuest(58, Local(12.0f, 4.0f)).dj = 1;
  AddGuest(61, Local(6.0f, -3.0f)).present = 0;
  Plan(true);
  const club::CrowdMusicState& m = Club().music;
  EXPECT_EQ(m.planId, club::ChoreographyPlanId(now));
  EXPECT_EQ(m.startAt, now);
  EXPECT_EQ(m.reaction, 1);
  EXPECT_EQ(m.shoutCursor, 0u);
  uint32_t counted = 0;
  for (uint32_t c : m.kindCounts) counted += c;
  EXPECT_EQ(counted, 9u);  // the live ones, the DJ among them
  const auto& a = Club().ClubActors;
  EXPECT_EQ(a[8].step.kind, ChoreographyKind::Still);  // staff
  EXPECT_EQ(a[8].groupId, -1);
  EXPECT_EQ(a[9].groupId, -1);  // not present
  for (const ActorRecord& r : a) EXPECT_EQ(r.planId, m.planId);
  for (int i = 0; i < 8; i += 2) {
    EXPECT_GE(a[i].groupId, 0);
    EXPECT_EQ(a[i].groupId, a[i + 1].groupId);
    EXPECT_EQ(a[i].groupSize, 2);
    EXPECT_EQ(a[i].groupIndex + a[i + 1].groupIndex, 1);
  }
  for (const club::ShoutCue& cue : m.shoutCues) {
    EXPECT_LT(cue.actor, 8u);  // guests that can shout, never the DJ
    EXPECT_LE(cue.delayMs + 400, a[cue.actor].step.start + a[cue.actor].step.moveMs);
  }
  const std::vector<std::string> log = world.Log();
  ASSERT_EQ(CountPrefix(log, "Club crowd: music "), 1u);
  EXPECT_EQ(
      log.back(), "Club crowd: music stopped after live DJ beat seed=" + std::to_string(m.planId) +
                      " riot=1 clap=1 clap/armsup/shout/sway/still/tired=" + std::to_string(m.kindCounts[0]) + "/" +
                      std::to_string(m.kindCounts[1]) + "/" + std::to_string(m.kindCounts[2]) + "/" +
                      std::to_string(m.kindCounts[3]) + "/" + std::to_string(m.kindCounts[4]) + "/" +
                      std::to_string(m.kindCounts[5]) +
                      " pairs=4 trios=0 shout_cues=" + std::to_string(m.shoutCues.size()) + " delays_ms=" + [&] {
                        std::string s;
                        for (size_t i = 0; i < 9; ++i) s += (i ? "," : "") + std::to_string(a[i].step.start);
                        return s;
                      }());
  // The whole line for this crowd and this moment (the seed worked out by
  // hand from the tick).
  EXPECT_EQ(log.back(),
            "Club crowd: music stopped after live DJ beat seed=3917433738 riot=1 clap=1 "
            "clap/armsup/shout/sway/still/tired=5/2/0/1/1/0 pairs=4 trios=0 shout_cues=4 "
            "delays_ms=101,715,1474,1159,106,267,345,126,220");
}

// The plan's outcome does not depend on the order in which the guests are
// driven: two runs of the same crowd, one driven backwards.
TEST(ChoreographyOrder, StepsAndVariationsDoNotDependOnTheOrder) {
  struct Seen {
    uint32_t start, variations;
    int32_t anim, group, currentAnim;
    uint64_t nextVariationAt;
    bool operator==(const Seen&) const = default;
  };
  const auto run = [](bool backwards) {
    testing_support::RestartPlugin();
    std::vector<Seen> seen;
    ChoreographyWorld c;
    c.Start();
    for (int i = 0; i < 12; ++i)
      c.AddGuest(22 + i, Local(3.0f + static_cast<float>(i % 4) * 1.2f, static_cast<float>(i / 4) * 1.3f));
    c.Plan(true);
    for (int frame = 0; frame < 400; ++frame) {
      for (size_t k = 0; k < 12; ++k) c.Drive(backwards ? 11 - k : k);
      c.now += 50;
    }
    for (const ActorRecord& r : Club().ClubActors)
      seen.push_back(
          {r.step.start, r.variationCount, r.variation.anim, r.groupId, r.currentAnim, r.nextVariationAt - c.now});
    return seen;
  };
  const std::vector<Seen> forwards = run(false);
  EXPECT_EQ(run(true), forwards);
}

// One guest through its step: its own dance before its start, the move, the
// pause, then variations; turning towards its partner at its turn rate.
TEST_F(Choreography, PhasesAndFacingTheGroup) {
  ActorRecord& a = AddGuest(22, Local(5.0f, 0.0f));
  AddGuest(37, Local(5.0f, 1.0f));
  Plan(true);
  ASSERT_EQ(Club().ClubActors[0].groupId, Club().ClubActors[1].groupId);
  ActorRecord& g = Club().ClubActors[0];
  (void)a;
  g.step = {100, 1000, 500, ChoreographyKind::Clap, 225, 1.0f, 0.0f, 1.5f};
  const uint64_t start = Club().music.startAt;
  world.SetTimeStep(1.0f);
  const CPed* ped = g.ped;
  // Where the partner stands, as a heading (the game's: 0 faces +y).
  const Vec3 me = Local(5.0f, 0.0f), other = Local(5.0f, 1.0f);
  const float target = std::atan2(-(other.x - me.x), other.y - me.y);

  now = start + 99;
  EXPECT_FALSE(Drive(0));
  EXPECT_EQ(g.choreoStarted, 0);
  now = start + 100;
  EXPECT_TRUE(Drive(0));
  EXPECT_EQ(g.choreoStarted, 1);
  EXPECT_TRUE(Blended(g, 27, 225));
  EXPECT_EQ(ped->rotationCur, 1.0f);  // no turning while it moves

  now = start + 1100;
  EXPECT_TRUE(Drive(0));
  EXPECT_TRUE(Blended(g, 0, 3));
  const float turned = std::remainder(target - 1.0f, 6.2831855f) < 0 ? -1.5f / 50.0f : 1.5f / 50.0f;
  EXPECT_FLOAT_EQ(ped->rotationCur, 1.0f + turned);
  EXPECT_EQ(ped->rotationDest, ped->rotationCur);

  now = start + 1600;
  EXPECT_TRUE(Drive(0));
  EXPECT_EQ(g.variationCount, 1u);
  EXPECT_EQ(g.nextVariationAt, now + g.variation.durationMs);
  const club::CrowdVariation first = g.variation;
  now += 10;
  EXPECT_TRUE(Drive(0));
  EXPECT_EQ(g.variationCount, 1u);  // the same variation until it has run its time
  now = g.nextVariationAt;
  EXPECT_TRUE(Drive(0));
  EXPECT_EQ(g.variationCount, 2u);
  EXPECT_EQ(first.durationMs,
            club::HashCrowdVariation(Club().music.planId, 0, g.groupId, g.groupIndex, g.groupSize, 0).durationMs);
}

// A guest whose record missed the plan stands still from when it is first
// seen, alone.
TEST_F(Choreography, AGuestThatMissedThePlanStandsStill) {
  AddGuest(22, Local(5.0f, 0.0f));
  AddGuest(37, Local(5.0f, 1.0f));
  Plan(true);
  ActorRecord& g = Club().ClubActors[0];
  g.planId = 12345;
  now += 700;
  Drive(0);
  EXPECT_EQ(g.planId, Club().music.planId);
  EXPECT_EQ(g.step.kind, ChoreographyKind::Still);
  EXPECT_EQ(g.step.moveMs, 0u);
  EXPECT_EQ(g.groupId, -1);
  EXPECT_EQ(g.groupSize, 0);
  const club::ChoreographyStep expected = club::PickChoreography(Club().music.planId ^ 0x5A5A, 0, {0, 1, 1, 0});
  EXPECT_EQ(g.step.start, expected.start + 700);
}

// Back on the beat: a guest holds its last move until its own time within
// two beats, then is handed back to its dance.
TEST_F(Choreography, ResumeWithoutALiveTempo) {
  for (int i = 0; i < 6; ++i) AddGuest(22, Local(4.0f + static_cast<float>(i) * 0.5f, 0.0f));
  Plan(false);
  for (int i = 0; i < 4; ++i) {
    Club().ClubActors[i].choreoStarted = 1;
    Club().ClubActors[i].currentAnim = 3;
  }
  Club().music.waiting = 0;
  Club().music.shoutCues.push_back({0, 10});
  club::ResumeDancingOnBeat(now);
  EXPECT_TRUE(Club().music.shoutCues.empty());
  EXPECT_EQ(Club().music.resumeAt, now);
  EXPECT_EQ(world.Log().back(), "Club crowd: DJ beat back, 4 guests return to dancing within 2 beats (468 ms/beat)");
  for (const ActorRecord& r : Club().ClubActors) {
    EXPECT_GE(r.holdUntil, now);
    EXPECT_LT(r.holdUntil, now + 937);
  }
  ActorRecord& g = Club().ClubActors[0];
  const uint64_t hold = g.holdUntil;
  now = hold - 1;
  if (hold > Club().music.resumeAt) {
    EXPECT_TRUE(Drive(0));
    EXPECT_TRUE(Blended(g, 0, 3));
  }
  now = hold;
  EXPECT_FALSE(Drive(0));
  EXPECT_FALSE(Drive(5));  // never started: its dance goes on
}

// With a live DJ tempo of 120 BPM the returns spread over 1000 ms.
TEST_F(Choreography, ResumeWithALiveTempo) {
  for (int i = 0; i < 3; ++i) AddGuest(22, Local(4.0f + static_cast<float>(i) * 3.0f, 0.0f)).choreoStarted = 1;
  beat::DjClockReceiver& rx = beat::Beat().djClock;
  rx.ConfigureDjClock(0, "127.0.0.1", "", "master");
  rx.PollDjClock(now);
  ASSERT_TRUE(rx.SocketOpen());
  platform::UdpSocket tx;
  ASSERT_EQ(tx.Open(), 0);
  ASSERT_EQ(tx.Bind({platform::kIpv4Loopback, 0}, false), 0);
  const osctest::Bytes packet = osctest::Float("/bpm", 120.0f);
  ASSERT_EQ(tx.SendTo(packet.data(), packet.size(), {platform::kIpv4Loopback, rx.Port()}), 0);
  for (int i = 0; i < 200 && rx.State().bpm != 120.0; ++i) rx.PollDjClock(now);
  ASSERT_EQ(rx.State().bpm, 120.0);
  beat::Beat().DjMode = true;
  beat::Beat().DjClockLive = true;
  club::ResumeDancingOnBeat(now);
  EXPECT_EQ(world.Log().back(), "Club crowd: DJ beat back, 3 guests return to dancing within 2 beats (500 ms/beat)");
  for (const ActorRecord& r : Club().ClubActors) EXPECT_LT(r.holdUntil, now + 1000);
  // The same tempo while the clock is not live counts as none.
  beat::Beat().DjClockLive = false;
  club::ResumeDancingOnBeat(now);
  EXPECT_EQ(world.Log().back(), "Club crowd: DJ beat back, 3 guests return to dancing within 2 beats (468 ms/beat)");
}

// Partnerless guests are regrouped only once the room has settled for
// 1.5 s, when at least 6 of them are alone, at most every 3 s, into groups
// numbered above every group there is.
TEST_F(Choreography, RegroupingThePartnerless) {
  for (int i = 0; i < 7; ++i) AddGuest(22, Local(3.0f + static_cast<float>(i) * 0.8f, 0.0f));
  AddGuest(24, Local(12.0f, 5.0f));
  Club().music.waiting = 1;
  Club().music.planId = 77;
  Club().ClubActors[7].groupId = 9;  // a group of the plan, far away
  const auto regroup = [&] {
    const auto pool = Pool();
    club::RegroupPartnerlessGuests(now, &*pool);
  };
  const auto grouped = [&] {
    int n = 0;
    for (int i = 0; i < 7; ++i) n += Club().ClubActors[i].groupId >= 0;
    return n;
  };
  regroup();  // the count of eligible guests changed (from none): wait
  EXPECT_EQ(grouped(), 0);
  now += 1499;
  regroup();
  EXPECT_EQ(grouped(), 0);
  // One more guest leaves the floor: the 1.5 s start again.
  Club().ClubActors[6].busy = 1;
  now += 1;
  regroup();
  now += 1499;
  regroup();
  EXPECT_EQ(grouped(), 0);
  now += 1;
  regroup();
  EXPECT_GE(grouped(), 4);
  EXPECT_EQ(Club().music.lastRegroupAt, now);
  for (int i = 0; i < 6; ++i) {
    const ActorRecord& r = Club().ClubActors[i];
    if (r.groupId >= 0) {
      EXPECT_GE(r.groupId, 10);
    }
  }
  EXPECT_EQ(Club().ClubActors[6].groupId, -1);  // busy
  EXPECT_EQ(Club().ClubActors[7].groupId, 9);
  EXPECT_EQ(CountPrefix(world.Log(), "Club crowd: 6 guests without partners regrouped into "), 1u);

  // Not again within 3 s, whatever happens.
  for (ActorRecord& r : Club().ClubActors) r.groupId = -1;
  now += 2999;
  regroup();
  EXPECT_EQ(grouped(), 0);
  // Fewer than 6 alone: nothing.
  Club().ClubActors[0].groupId = Club().ClubActors[1].groupId = 20;
  now += 5000;
  regroup();
  EXPECT_EQ(grouped(), 2);
  EXPECT_EQ(CountPrefix(world.Log(), "Club crowd: "), 1u);
}

// The crowd driver with DJ mode on and no beat: a waiting plan, and the
// guests go still one by one.
TEST_F(Choreography, DjModeWithoutABeatStartsAWaitingPlan) {
  for (int i = 0; i < 6; ++i) {
    ActorRecord r;
    r.model = 22;
    r.danceAnim = 228;
    r.home = Local(4.0f + static_cast<float>(i), 2.0f);
    Club().ClubActors.push_back(r);
  }
  const auto frame = [&] {
    core::FrameContext f;
    f.tickMs = now;
    f.windowInFront = true;
    club::UpdateLocalCrowd(f);
    now += 50;
    platform::host::SetTickMs(now);
  };
  for (int i = 0; i < 40; ++i) frame();
  beat::Beat().DjMode = true;
  beat::Beat().DjClockLive = false;
  frame();
  const std::vector<std::string> log = world.Log();
  ASSERT_EQ(CountPrefix(log, "Club crowd: music waiting (DJ mode on, no beat yet) seed="), 1u);
  std::vector<int> stillAt;
  for (int i = 0; i < 40; ++i) {
    int started = 0;
    for (const ActorRecord& r : Club().ClubActors) started += r.choreoStarted;
    stillAt.push_back(started);
    frame();
  }
  EXPECT_EQ(stillAt.back(), 6);
  EXPECT_LT(stillAt.front(), 6);
  EXPECT_TRUE(std::is_sorted(stillAt.begin(), stillAt.end()));
}

}  // namespace
