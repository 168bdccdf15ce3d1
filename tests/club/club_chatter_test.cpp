// The club's chatter and shouts: the sample table, the schedule (timers,
// gaps, the samples heard lately, the volume), the check of the game's
// ped-comment code, and the lines the game's queue receives from group talk,
// live-beat shouts and the choreography's shout cues.
#include "club/club_chatter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "beat/state.h"
#include "club/chatter_schedule.h"
#include "club/chatter_table.h"
#include "club/club_local_transform.h"
#include "club/state.h"
#include "core/frame_context.h"
#include "core/state.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "platform/host/host_platform.h"
#include "platform/ini.h"
#include "tests/support/club_world.h"

namespace {

using club::ActorRecord;
using club::ChatterState;
using club::Club;
using club::CrowdAudioKind;
using club::Vec3;

size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

TEST(ClubChatterTable, RowsAndShoutSamples) {
  const auto rows = club::ClubChatterTable();
  ASSERT_EQ(rows.size(), 93u);
  std::set<uint16_t> models;
  for (const club::ClubChatterRow& r : rows) {
    models.insert(r.model);
    EXPECT_EQ(r.variant, 0);
    EXPECT_TRUE(r.use >= 1 && r.use <= 3);
  }
  EXPECT_EQ(models.size(), 21u);
  // Model after model, in the table's order.
  EXPECT_EQ(rows.front().model, 9);
  EXPECT_EQ(rows.front().sample, 5704);
  EXPECT_EQ(rows[21].sample, 4861);
  EXPECT_EQ(rows[21].use, club::kChatterTalk | club::kChatterShout);
  EXPECT_EQ(rows.back().model, 73);
  EXPECT_EQ(rows.back().sample, 6478);
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.model < b.model; }));
  ASSERT_EQ(club::CrowdShoutSamples().size(), 13u);
  EXPECT_EQ(club::CrowdShoutSamples().front(), 5419);
  EXPECT_EQ(club::CrowdShoutSamples().back(), 931);
  // 5928 is a talk row, yet the list makes it a crowd shout.
  EXPECT_TRUE(club::IsCrowdShoutSample(5928));
  EXPECT_TRUE(club::ModelCanShout(24));
  EXPECT_TRUE(club::ModelCanShout(22));
  EXPECT_FALSE(club::ModelCanShout(9));
  EXPECT_FALSE(club::ModelCanShout(42));  // its shout row is not in the list
  EXPECT_TRUE(club::ModelHasChatter(9));
  EXPECT_FALSE(club::ModelHasChatter(23));
}

TEST(CrowdAudioVolume, FallsOffWithTheSquare) {
  struct Case {
    uint8_t maximum;
    float range, distance;
    uint8_t volume;
  } cases[] = {
      {127, 40, 0, 127}, {127, 40, 7.9f, 127}, {127, 40, 8, 127}, {127, 40, 24, 31}, {31, 40, 24, 7},
      {31, 40, 38, 0},   {127, 40, 39.9f, 0},  {127, 0, 1, 0},    {127, -5, 1, 0},   {127, 40, NAN, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(club::CrowdAudioVolume(c.maximum, c.range, c.distance), c.volume) << c.maximum << " " << c.distance;
}

TEST(ChatterRandom, SeededOnceAndNeverZero) {
  ChatterState s;
  club::SeedChatterRandom(s, 1000);
  EXPECT_EQ(s.rng, (1000u * 0x9E3779B1u) ^ 0x01234567u);
  club::SeedChatterRandom(s, 2000);
  EXPECT_EQ(s.rng, (1000u * 0x9E3779B1u) ^ 0x01234567u);
  s.rng = 0;  // xorshift keeps 0 at 0
  EXPECT_EQ(club::NextChatterRandom(s), 0x9E3779B9u);
  s.rng = 1;
  EXPECT_EQ(club::NextChatterRandom(s), 0x42021u);  // 1 ^ 1<<13, then >>17, then <<5
}

TEST(NextChatterTime, FirstDelaysRenewalAndTheCap) {
  ChatterState s;
  club::SeedChatterRandom(s, 77);
  for (uint64_t key = 0; key < 200; ++key) {
    const uint64_t longFirst = club::NextChatterTime(s, key, 100000, true) - 100000;
    EXPECT_GE(longFirst, 30000u);
    EXPECT_LT(longFirst, 60000u);
    const uint64_t shortFirst = club::NextChatterTime(s, 1000 + key, 100000, false) - 100000;
    EXPECT_GE(shortFirst, 2500u);
    EXPECT_LT(shortFirst, 9000u);
  }
  EXPECT_EQ(s.timers.size(), 256u);  // the oldest went
  EXPECT_EQ(s.timers.front().key, 72u);

  // Asked again: the same time, while heard within 15 s.
  ChatterState t;
  const uint64_t next = club::NextChatterTime(t, 5, 0, true);
  EXPECT_EQ(club::NextChatterTime(t, 5, 10000, true), next);
  // Unheard for more than 15 s with its time passed: 2.5..9 s from now.
  const uint64_t later = next + 15001 + 10000;
  const uint64_t renewed = club::NextChatterTime(t, 5, later, true);
  EXPECT_GE(renewed, later + 2500);
  EXPECT_LT(renewed, later + 9000);
  // Exactly 15 s unheard is not yet "unheard".
  ChatterState u;
  const uint64_t n = club::NextChatterTime(u, 6, 0, false);
  EXPECT_EQ(club::NextChatterTime(u, 6, 15000, false), n);
}

TEST(ScheduleCrowdAudio, GapsTimersAndHistory) {
  ChatterState s;
  club::NextChatterTime(s, 1, 0, false);
  club::NextChatterTime(s, 2, 0, false);
  club::ScheduleCrowdAudio(s, 5704, 1, 1000, CrowdAudioKind::Talk);
  EXPECT_EQ(s.nextAny, 8000u);
  EXPECT_EQ(s.nextShout, 0u);
  EXPECT_GE(s.timers[0].next, 16000u);
  EXPECT_LT(s.timers[0].next, 41000u);
  EXPECT_EQ(s.timers[0].last, 1000u);
  club::ScheduleCrowdAudio(s, 6022, 2, 2000, CrowdAudioKind::Shout);
  EXPECT_EQ(s.nextShout, 22000u);
  EXPECT_GE(s.timers[1].next, 62000u);
  EXPECT_LT(s.timers[1].next, 122000u);
  EXPECT_TRUE(club::WasChatterSampleRecent(s, 5704, 300999));
  EXPECT_FALSE(club::WasChatterSampleRecent(s, 5704, 301000));
  EXPECT_FALSE(club::WasChatterSampleRecent(s, 5705, 1000));
  // Booking purges what is 300 s old, keeping the order of the rest.
  club::ScheduleCrowdAudio(s, 918, 3, 301000, CrowdAudioKind::Talk);
  ASSERT_EQ(s.history.size(), 2u);
  EXPECT_EQ(s.history[0].sample, 6022);
  EXPECT_EQ(s.history[1].sample, 918);
}

TEST(ShoutTimingPhase, FourPhases) {
  club::ChoreographyStep step;
  step.start = 100;
  step.moveMs = 1000;
  step.pauseMs = 500;
  const std::pair<uint32_t, int32_t> cases[] = {{0, 0}, {99, 0}, {100, 1}, {1099, 1}, {1100, 2}, {1599, 2}, {1600, 3}};
  for (auto [t, phase] : cases) EXPECT_EQ(club::ShoutTimingPhase(step, t), phase) << t;
}

TEST(SpeakerKeys, TalkAndShoutCells) {
  EXPECT_EQ(club::TalkSpeakerKey(3, 7), (uint64_t{3} << 20) | 0x10000u | 7u);
  EXPECT_EQ(club::ShoutSpeakerKey({4.0f, -1.0f, 0.0f}), (uint64_t{1} << 61) | (uint64_t{0x1001} << 16) | 0xFFFu);
  EXPECT_EQ(club::ShoutSpeakerKey({3.1f, 5.9f, 0.0f}), club::ShoutSpeakerKey({5.9f, 3.1f, 9.0f}));
}

// The club's game world on 1.0 EN with the player on the dance floor, the
// listener where the player stands, and guests that talk or shout.
struct Chatter : ::testing::Test {
  clubworld::ClubWorld world{20};
  uint64_t now = 2000000;
  Vec3 playerAt;

  void SetUp() override {
    Club().LocalCrowd = 1;
    Club().PlayerInClubRoom = 1;
    const club::Vec2 w = club::ClubLocalToWorld(8.0f, 0.0f);
    playerAt = {w.x, w.y, 9.94f};
    world.AddPlayer({playerAt.x, playerAt.y, playerAt.z});
  }
  ActorRecord& AddGuest(int32_t model, Vec3 at) {
    ActorRecord r;
    r.model = model;
    r.danceAnim = 228;
    r.home = at;
    CPed* ped = world.AddPed(static_cast<int16_t>(model));
    ped->entity.placement.pos = {at.x, at.y, at.z};
    ped->audioEntity = 40 + static_cast<int32_t>(Club().ClubActors.size());
    r.ped = ped;
    r.handle = world.HandleOf(ped);
    Club().ClubActors.push_back(r);
    return Club().ClubActors.back();
  }
  Vec3 Away(float metres) const { return {playerAt.x + metres, playerAt.y, playerAt.z}; }
  void Frame(uint32_t ms = 100) {
    core::FrameContext f;
    f.tickMs = now;
    f.paused = game::IsGamePaused();
    club::UpdateClubChatter(f);
    now += ms;
  }
  void LiveBeat() {
    beat::Beat().DjMode = true;
    beat::Beat().DjClockLive = true;
  }
  // A pair of guests of a running plan, just into a chat idle.
  void TalkingPair(Vec3 a, Vec3 b) {
    club::CrowdMusicState& m = Club().music;
    m.waiting = 1;
    m.planId = 99;
    m.startAt = now - 10000;
    for (Vec3 at : {a, b}) {
      ActorRecord& r = AddGuest(9, at);
      r.choreoStarted = 1;
      r.planId = 99;
      r.groupId = 0;
      r.groupSize = 2;
      r.groupIndex = static_cast<int32_t>(Club().ClubActors.size()) - 1;
      r.step = {0, 0, 500, club::ChoreographyKind::Still, 3, 1.0f, 0.0f, 1.5f};
    }
  }
  void FreshChat() {
    for (ActorRecord& r : Club().ClubActors) {
      r.variation = {11, 3000, 1.0f, 0.0f};
      r.nextVariationAt = now + 3000;
    }
  }
};

TEST_F(Chatter, TheQueueIsVerifiedOnceAndAMismatchSilences) {
  EXPECT_TRUE(club::VerifyPedCommentQueue());
  EXPECT_TRUE(club::VerifyPedCommentQueue());
  EXPECT_EQ(CountPrefix(world.Log(), "Club chatter: VC 1.0 ped-comment queue verified"), 1u);
  ASSERT_NE(club::LocatePedCommentQueue(), nullptr);
  EXPECT_EQ(club::LocatePedCommentQueue(), world.listener());

  // One flipped byte in any of the checked runs, or either displacement.
  const std::pair<game::Sym, uint32_t> flips[] = {
      {game::Sym::PedCommentQueueOffsetAdd, 3}, {game::Sym::PedCommentAddCall, 1},
      {game::Sym::PedCommentAddCall, 5},        {game::Sym::PedCommentAdd, 11},
      {game::Sym::PedCommentHoldWrite, 6},      {game::Sym::PedCommentSampleCompare, 2},
      {game::Sym::PedCommentListenerPush, 0},   {game::Sym::PedCommentSightCall, 0},
      {game::Sym::PedCommentSightCall, 4},      {game::Sym::AudioManagerLoad, 1},
  };
  for (auto [sym, offset] : flips) {
    uint8_t* byte = world.game().At(game::En10(sym) + offset);
    *byte ^= 0x01;
    Club().chatter.verdict = -1;
    EXPECT_FALSE(club::VerifyPedCommentQueue()) << game::Row(sym).name << "+" << offset;
    *byte ^= 0x01;
  }
  EXPECT_EQ(CountPrefix(world.Log(), "Club chatter disabled: ped-comment queue signature mismatch"), 10u);

  // Disabled: neither chatter nor a cue shout reaches the queue.
  world.game().At(game::En10(game::Sym::PedCommentAdd))[0] = 0xCC;
  Club().chatter.verdict = -1;
  LiveBeat();
  AddGuest(22, Away(3.0f));
  for (int i = 0; i < 1000; ++i) Frame();
  EXPECT_FALSE(club::PlayCrowdShoutLine(Club().ClubActors[0], now));
  EXPECT_TRUE(world.PedComments().empty());
  EXPECT_TRUE(Club().chatter.timers.empty());
}

TEST_F(Chatter, TheListenerOperandMustBePlausible) {
  const uintptr_t operand = game::En10(game::Sym::PedCommentListenerPush) + 1;
  world.game().WriteU32(operand, 0x3FFFF0);
  EXPECT_EQ(club::LocatePedCommentQueue(), nullptr);
  world.game().WriteU32(operand, 0x401000);  // in the image, readable
  EXPECT_NE(club::LocatePedCommentQueue(), nullptr);
}

// A group in its variation phase talks within 12 m during the first 1.5 s of
// a chat idle; at 12.1 m it does not.
TEST_F(Chatter, GroupTalkWithin12Metres) {
  for (float distance : {12.0f, 12.1f}) {
    SCOPED_TRACE(distance);
    Club().ClubActors.clear();
    Club().chatter = {};
    world.ClearRecords();
    // Along z, so the horizontal distance to the player stays small.
    TalkingPair({playerAt.x, playerAt.y, playerAt.z + distance},
                {playerAt.x + 0.5f, playerAt.y, playerAt.z + distance});
    FreshChat();
    Frame();  // makes the group's timer: 2.5..9 s
    ASSERT_EQ(Club().chatter.timers.size(), distance <= 12.0f ? 1u : 0u);
    now += 9000;
    FreshChat();
    Frame();
    if (distance > 12.0f) {
      EXPECT_TRUE(world.PedComments().empty());
      continue;
    }
    ASSERT_EQ(world.PedComments().size(), 1u);
    const game::PedComment& c = world.PedComments()[0];
    const std::set<int32_t> talk = {5704, 5707, 5708, 5751};
    EXPECT_TRUE(talk.count(c.sample));
    EXPECT_TRUE(c.audioEntity == 40 || c.audioEntity == 41);
    EXPECT_EQ(c.kind, 10);
    EXPECT_NEAR(c.distance, 12.0f, 0.02f);
    EXPECT_EQ(c.volume, club::CrowdAudioVolume(127, 40.0f, c.distance));
    EXPECT_EQ(Club().chatter.nextAny, now - 100 + 7000);
    EXPECT_EQ(CountPrefix(world.Log(), "Club chatter: model=9 sample=" + std::to_string(c.sample) +
                                           " talk volume=" + std::to_string(c.volume) + " player_m="),
              1u);
    // Out of its first 1.5 s of the chat idle: quiet, even with its time due.
    Club().chatter.nextAny = 0;
    for (auto& t : Club().chatter.timers) t.next = 0;
    now += 1500;
    Frame();
    EXPECT_EQ(world.PedComments().size(), 1u);
  }
}

// With a live beat a dancer within 8 m shouts: its cell's first shout after
// 30..60 s, and shouts at least 20 s apart; 8.1 m away it never does.
TEST_F(Chatter, LiveBeatShouts) {
  LiveBeat();
  AddGuest(22, Away(7.9f));
  AddGuest(37, {playerAt.x, playerAt.y + 7.0f, playerAt.z});
  AddGuest(61, Away(-8.1f));
  const uint64_t first = now;
  std::vector<uint64_t> at;
  std::set<int32_t> who;
  for (int i = 0; i < 3000; ++i) {
    const size_t before = world.PedComments().size();
    Frame();
    if (world.PedComments().size() > before) {
      at.push_back(now - 100);
      who.insert(world.PedComments().back().audioEntity);
    }
  }
  ASSERT_GE(at.size(), 2u);
  EXPECT_GE(at[0] - first, 30000u);
  EXPECT_LT(at[0] - first, 60000u + 100);
  for (size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], 20000u);
  EXPECT_EQ(who, (std::set<int32_t>{40, 41}));
  const std::set<int32_t> shoutRows = {6022, 5401, 5416, 5419};  // the shout rows of models 22 and 37
  for (const game::PedComment& c : world.PedComments()) EXPECT_TRUE(shoutRows.count(c.sample)) << c.sample;
  EXPECT_GE(CountPrefix(world.Log(), "Club chatter: model="), 2u);
}

// PedChatter 0, the player outside the room, or the game paused: nothing
// is queued and no timer is made.
TEST_F(Chatter, SilentGates) {
  struct Case {
    const char* name;
    bool pedChatterOff, outside, paused;
  } cases[] = {{"PedChatter=0", true, false, false}, {"outside", false, true, false}, {"paused", false, false, true}};
  LiveBeat();
  AddGuest(22, Away(3.0f));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Club().chatter = {};
    platform::IniWriteText(core::Core().PluginIniWide, "Club", "PedChatter", c.pedChatterOff ? "0" : "1");
    Club().PlayerInClubRoom = c.outside ? 0 : 1;
    *world.game().At(game::En10(game::Sym::TimerUserPause)) = c.paused ? 1 : 0;
    for (int i = 0; i < 800; ++i) Frame();
    EXPECT_TRUE(world.PedComments().empty());
    EXPECT_TRUE(Club().chatter.timers.empty());
    *world.game().At(game::En10(game::Sym::TimerUserPause)) = 0;
  }
  // With every gate open the same guest gets its timer and, in time, a line.
  Club().chatter = {};
  platform::IniWriteText(core::Core().PluginIniWide, "Club", "PedChatter", "1");
  Club().PlayerInClubRoom = 1;
  for (int i = 0; i < 800; ++i) Frame();
  EXPECT_EQ(Club().chatter.timers.size(), 1u);
  EXPECT_EQ(world.PedComments().size(), 1u);
}

// Blocked by a wall the line starts from 31: 24 m gives 7; 38 m is silent
// and dropped; 40 m is out of earshot.
TEST_F(Chatter, BlockedLinesAreQuieter) {
  ActorRecord& r = AddGuest(22, Away(24.0f));
  world.AddWall(playerAt.x + 1.0f, playerAt.y - 5.0f, playerAt.x + 1.0f, playerAt.y + 5.0f);
  ASSERT_TRUE(club::PlayCrowdShoutLine(r, now));
  ASSERT_EQ(world.PedComments().size(), 1u);
  EXPECT_EQ(world.PedComments()[0].volume, 7);
  EXPECT_EQ(world.Log().back(), "Club crowd shout line: model=22 sample=6022 volume=7");
  now += 60000;
  for (float d : {38.0f, 40.0f}) {
    r.ped->entity.placement.pos.x = playerAt.x + d;
    EXPECT_FALSE(club::PlayCrowdShoutLine(r, now)) << d;
  }
  EXPECT_EQ(world.PedComments().size(), 1u);
  r.ped->audioEntity = -1;
  r.ped->entity.placement.pos.x = playerAt.x + 2.0f;
  EXPECT_FALSE(club::PlayCrowdShoutLine(r, now));
}

// A cue shout takes the queue over, books the gaps, and may reuse its
// sample after 60 s; a model without a crowd-shout sample never shouts.
TEST_F(Chatter, CueShoutLines) {
  AddGuest(22, Away(3.0f));
  AddGuest(9, Away(3.0f));
  const ActorRecord& r = Club().ClubActors[0];
  const ActorRecord& quiet = Club().ClubActors[1];
  world.SetCommentHold(true);
  ASSERT_TRUE(club::PlayCrowdShoutLine(r, now));
  EXPECT_FALSE(world.CommentHold());
  EXPECT_EQ(world.PedComments().back().sample, 6022);
  EXPECT_EQ(Club().chatter.nextAny, now + 7000);
  EXPECT_EQ(Club().chatter.nextShout, now + 20000);
  EXPECT_FALSE(club::PlayCrowdShoutLine(r, now + 59999));  // its only sample, heard too lately
  EXPECT_TRUE(club::PlayCrowdShoutLine(r, now + 60000));
  EXPECT_FALSE(club::PlayCrowdShoutLine(quiet, now + 60000));
  world.SetAudioReady(false);
  EXPECT_FALSE(club::PlayCrowdShoutLine(r, now + 200000));
  EXPECT_EQ(world.PedComments().size(), 2u);
}

// The choreography's cues: each used once; it sounds in its guest's move
// phase within 1.5 s of its time; late, or out of the move, it is used up
// in silence; with PedChatter 0 every cue is used up in silence.
TEST_F(Chatter, CueShoutsFollowThePlan) {
  for (int i = 0; i < 4; ++i) {
    ActorRecord& r = AddGuest(37, Away(2.0f + static_cast<float>(i) * 2.0f));
    r.choreoStarted = 1;
    r.step = {0, 3000, 500, club::ChoreographyKind::Shout, 223, 1.0f, 0.0f, 1.5f};
  }
  Club().ClubActors[2].step.moveMs = 1000;  // its move is over at its cue
  club::CrowdMusicState& m = Club().music;
  m.waiting = 1;
  m.startAt = now;
  m.shoutCues = {{0, 500}, {1, 600}, {2, 1500}, {3, 2500}};
  const auto pool = game::ReadPedPool();
  const auto at = [&](uint64_t t) {
    now = m.startAt + t;
    club::UpdateCrowdShouts(now, &*pool, true);
  };
  at(499);
  EXPECT_EQ(m.shoutCursor, 0u);
  at(500);  // cue 0 sounds
  EXPECT_EQ(m.shoutCursor, 1u);
  at(2101);  // cue 1, 1501 ms late: used up in silence
  EXPECT_EQ(m.shoutCursor, 2u);
  at(2102);  // cue 2: its guest's move ended at 1000
  EXPECT_EQ(m.shoutCursor, 3u);
  at(2600);  // cue 3 sounds, with another sample
  EXPECT_EQ(m.shoutCursor, 4u);
  at(2700);
  EXPECT_EQ(m.shoutCursor, 4u);
  EXPECT_EQ(m.shouts, 2u);
  ASSERT_EQ(world.PedComments().size(), 2u);
  EXPECT_NE(world.PedComments()[0].sample, world.PedComments()[1].sample);
  const std::vector<std::string> log = world.Log();
  EXPECT_EQ(CountPrefix(log, "Club crowd shout: model=37 at 500 ms"), 1u);
  EXPECT_EQ(CountPrefix(log, "Club crowd shout: model=37 at 2600 ms"), 1u);

  // PedChatter 0: cues are used up, nothing is queued.
  Club().chatter = {};
  platform::IniWriteText(core::Core().PluginIniWide, "Club", "PedChatter", "0");
  m.shoutCues = {{0, 100}};
  m.shoutCursor = 0;
  m.startAt = now;
  at(100);
  EXPECT_EQ(m.shoutCursor, 1u);
  EXPECT_EQ(world.PedComments().size(), 2u);
}

}  // namespace
