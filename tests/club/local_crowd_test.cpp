// The club crowd's driver over the club's game world: an actor's life from
// creation to death and back, the player leaving and coming back, the
// player's own dance and its keys, a respawn order, the gates, the cursor
// and the pad of the input lock.
#include "club/local_crowd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "beat/state.h"
#include "club/club_local_transform.h"
#include "club/crowd_anims.h"
#include "club/crowd_peds.h"
#include "club/state.h"
#include "core/frame_context.h"
#include "core/state.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "platform/host/host_input.h"
#include "platform/host/host_platform.h"
#include "platform/ini.h"
#include "platform/input.h"
#include "profiles/verified_build.h"
#include "tests/support/club_world.h"
#include "tests/support/plugin_state.h"

namespace {

using club::ActorRecord;
using club::Club;
using club::Vec3;

constexpr int kF12 = 0x7B;
constexpr int kShift = 0x10;
constexpr int kControl = 0x11;

Vec3 Local(float u, float v, float z) {
  const club::Vec2 w = club::ClubLocalToWorld(u, v);
  return {w.x, w.y, z};
}

size_t Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

Vec3 At(const CPed* p) { return {p->entity.placement.pos.x, p->entity.placement.pos.y, p->entity.placement.pos.z}; }

bool Same(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

ActorRecord Guest(int32_t model, Vec3 home, int32_t dance = 228) {
  ActorRecord r;
  r.model = model;
  r.danceAnim = dance;
  r.home = home;
  r.heading = 1.0f;
  return r;
}

// The latest log line other than the floor survey's, which runs on its own
// while the player stands in the room.
std::string LastLineBesidesTheFloor(const std::vector<std::string>& lines) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->rfind("Club floor", 0) != 0) return *it;
  return {};
}

// The club running on 1.0 EN, its animation blocks in memory, the player on
// the dance floor and a cast the test gives (the layout keeps a cast it
// finds).
struct CrowdWorld : ::testing::Test {
  clubworld::ClubWorld world{100};
  CPed* player = nullptr;
  uint64_t now = 500000;

  void SetUp() override {
    platform::host::SetTickMs(now);
    player = world.OpenClub();
    player->entity.area = 17;
  }
  void Cast(std::vector<ActorRecord> records) { Club().ClubActors = std::move(records); }
  // A cast of one actor who is never in the room, so the layout builds none.
  void NoCast() {
    ActorRecord absent;
    absent.present = 0;
    Cast({absent});
  }
  ActorRecord& Actor(size_t i) { return Club().ClubActors[i]; }
  void MovePlayer(Vec3 p) { player->entity.placement.pos = {p.x, p.y, p.z}; }
  // One club frame at `now`, then the game's frame of `ms`.
  void Frame(uint32_t ms = 50) { world.CrowdFrame(now, ms); }
  void Frames(int n, uint32_t ms = 50) {
    for (int i = 0; i < n; ++i) Frame(ms);
  }
  // Frames until the condition holds; false when it did not within the limit.
  template <class Condition>
  bool FramesUntil(Condition condition, int limit, uint32_t ms = 50) {
    for (int i = 0; i < limit; ++i) {
      if (condition()) return true;
      Frame(ms);
    }
    return condition();
  }
  bool Blended(const CPed* ped, int32_t group, int32_t anim, float speed) const {
    for (const sim::BlendCall& b : world.Blends())
      if (b.clump == ped->entity.rwObject.get() && b.group == group && b.anim == anim && b.blendSpeed == speed)
        return true;
    return false;
  }
};

TEST_F(CrowdWorld, OneActorsLife) {
  const Vec3 home = Local(8.0f, 0.0f, 9.94f);
  Cast({Guest(23, home)});
  Actor(0).hiddenUntil = now + 400;
  // Not before hiddenUntil: not even asked for.
  const auto asked = [&] {
    return std::count(world.ModelRequests().begin(), world.ModelRequests().end(), std::make_pair(23, 2));
  };
  Frames(8);
  EXPECT_EQ(asked(), 0);
  // Then the model is asked for and the ped made once it has loaded.
  ASSERT_TRUE(FramesUntil([&] { return Actor(0).ped != nullptr; }, 10));
  EXPECT_EQ(asked(), 4);
  ASSERT_EQ(world.AddPedCalls().size(), 1u);
  const sim::AddPedCall& made = world.AddPedCalls()[0];
  EXPECT_EQ(made.pedType, 4);
  EXPECT_EQ(made.model, 23);
  EXPECT_TRUE(Same({made.position.x, made.position.y, made.position.z}, home));
  EXPECT_EQ(made.flags, 0);
  CPed* ped = Actor(0).ped;
  EXPECT_EQ(Actor(0).handle, world.HandleOf(ped));
  EXPECT_EQ(world.Health(ped), 100.0f);
  EXPECT_TRUE(ped->entity.flags51 & kEntityCollisionFlag);
  EXPECT_EQ(ped->flags150 & 0x01, 0x01);
  EXPECT_EQ(ped->byte160, 2);
  EXPECT_EQ(ped->entity.area, 17);
  EXPECT_EQ(ped->rotationCur, 1.0f);
  EXPECT_EQ(ped->rotationDest, 1.0f);
  EXPECT_EQ(Count(world.Log(), "Local club actor created: model=23"), 1u);
  // Alive and idle: it dances its own dance.
  Frame();
  EXPECT_TRUE(Blended(ped, 28, 228, 8.0f));
  EXPECT_EQ(Club().crowd.counts.localPeds, 1u);
  EXPECT_EQ(Club().crowd.counts.danceAssociations, 1u);
  EXPECT_EQ(Club().crowd.counts.solidAlive, 1u);

  // The game gave it another skin: swapped back once.
  ped->entity.modelIndex = 50;
  Frames(3);
  EXPECT_EQ(ped->entity.modelIndex, 23);
  EXPECT_EQ(Count(world.Log(), "Club guest skin changed: model=23"), 1u);
  EXPECT_EQ(Count(world.Calls(), "model 23"), 1u);

  // Killed: once, knocked down; solid for 2.5 s.
  world.SetHealth(ped, 0.0f);
  Frame();
  const uint64_t killed = now - 50;
  EXPECT_EQ(Actor(0).killedAt, killed);
  EXPECT_EQ(Count(world.Log(), "Local crowd damage: model=23 health=0.000000"), 1u);
  EXPECT_TRUE(Blended(ped, 0, 13, 8.0f));
  EXPECT_EQ(ped->pedState, 54);
  while (now < killed + 2500) {
    EXPECT_TRUE(ped->entity.flags51 & kEntityCollisionFlag);
    Frame(100);
  }
  Frame();
  EXPECT_FALSE(ped->entity.flags51 & kEntityCollisionFlag);
  EXPECT_EQ(ped->pedState, 55);
  EXPECT_EQ(Count(world.Log(), "Local club actor killed: model=23"), 1u);
  // 30 s on, still seen: it stays; out of view: hidden for a second.
  while (now < killed + 30000) Frame(500);
  Frames(3);
  EXPECT_EQ(Actor(0).removed, 0);
  world.SetOnScreen(ped, false);
  Frame();
  EXPECT_EQ(Actor(0).removed, 1);
  EXPECT_FALSE(world.InWorld(ped));
  const uint64_t hiddenUntil = Actor(0).hiddenUntil;
  EXPECT_EQ(hiddenUntil, now - 50 + 1000);
  while (now < hiddenUntil) {
    Frame();
    EXPECT_EQ(Actor(0).removed, 1);
  }
  // Back at its spot, at full health, as the same ped.
  Frame();
  EXPECT_EQ(Actor(0).removed, 0);
  EXPECT_TRUE(world.InWorld(ped));
  EXPECT_EQ(Actor(0).ped, ped);
  EXPECT_EQ(world.Health(ped), 100.0f);
  EXPECT_EQ(Actor(0).killedAt, 0u);
  EXPECT_TRUE(Same(At(ped), home));
  EXPECT_EQ(Count(world.Log(), "Local club actor killed: model=23"), 1u);

  // The game deleted it (its slot went to another ped): a new one is made.
  world.ReuseSlot(ped);
  ASSERT_TRUE(FramesUntil([&] { return Actor(0).ped != nullptr && world.AddPedCalls().size() == 2; }, 10));
  EXPECT_EQ(Count(world.Log(), "Local club actor created: model=23"), 2u);
}

TEST_F(CrowdWorld, CreationIsSpaced150MsAndWaitsForTheAnimations) {
  Cast({Guest(23, Local(8.0f, 0.0f, 9.94f)), Guest(24, Local(8.0f, 1.0f, 9.94f)),
        Guest(25, Local(8.0f, 2.0f, 9.94f))});
  for (int32_t model : {23, 24, 25, 26}) world.LoadModel(model);
  world.LoadAnimBlock(sim::ClubGame::kStripBlock, false);
  world.loadSteps = 100;  // the block stays away while asked for
  Frames(5);
  EXPECT_TRUE(world.AddPedCalls().empty());
  world.LoadAnimBlock(sim::ClubGame::kStripBlock);
  std::vector<uint64_t> madeAt;
  for (int i = 0; i < 20; ++i) {
    const size_t before = world.AddPedCalls().size();
    Frame();
    if (world.AddPedCalls().size() > before) madeAt.push_back(now - 50);
  }
  ASSERT_EQ(madeAt.size(), 3u);
  EXPECT_EQ(madeAt[1] - madeAt[0], 150u);
  EXPECT_EQ(madeAt[2] - madeAt[1], 150u);

  // A creation the game refuses is tried again 150 ms later.
  Cast({Guest(26, Local(8.0f, 3.0f, 9.94f))});
  world.addPedAnswersNull = true;
  Frames(6);
  EXPECT_EQ(world.AddPedCalls().size(), 5u);
}

TEST_F(CrowdWorld, SpecialCharactersAreAskedForByName) {
  world.loadSteps = 0;
  ActorRecord guard = Guest(127, Local(20.0f, -10.0f, 11.48f), 0);
  guard.security = 1;
  guard.specialModel = "bga";
  Cast({guard});
  Frame();
  ASSERT_FALSE(world.SpecialRequests().empty());
  EXPECT_EQ(world.SpecialRequests()[0].slot, 18);
  EXPECT_EQ(world.SpecialRequests()[0].name, "bga");
  EXPECT_EQ(world.SpecialRequests()[0].flags, 2);
  EXPECT_NE(Actor(0).ped, nullptr);
}

TEST_F(CrowdWorld, ThePlayerLeavesAndComesBack) {
  world.loadSteps = 0;
  ActorRecord doorStaff = Guest(123, {489.6f, -79.8f, 11.48f}, 0);
  doorStaff.door = doorStaff.security = 1;
  ActorRecord farDoorStaff = doorStaff;
  farDoorStaff.home = {489.6f, -79.8f + 130.0f, 11.48f};
  Cast({Guest(23, Local(8.0f, 0.0f, 9.94f)), doorStaff, Guest(24, Local(8.0f, 2.0f, 9.94f))});
  Club().ClubActors.push_back(farDoorStaff);
  ASSERT_TRUE(FramesUntil([&] { return Club().crowd.counts.localPeds == 4; }, 20));
  EXPECT_EQ(Actor(1).state, club::kActorDoorPost);
  std::vector<CPed*> peds;
  for (const ActorRecord& r : Club().ClubActors) peds.push_back(r.ped);

  // Out on the street, 11 m from the door: everybody hidden at once but the
  // door staff near it.
  MovePlayer({495.0f, -90.0f, 10.9f});
  Frame();
  EXPECT_EQ(Club().PlayerInClubRoom, 0);
  EXPECT_EQ(Actor(0).removed, 1);
  EXPECT_EQ(Actor(1).removed, 0);
  EXPECT_EQ(Actor(2).removed, 1);
  EXPECT_EQ(Actor(3).removed, 1);
  EXPECT_FALSE(world.InWorld(peds[0]));
  EXPECT_TRUE(world.InWorld(peds[1]));
  EXPECT_FALSE(peds[0]->entity.flags52 & kEntityVisibleFlag);
  EXPECT_FALSE(peds[0]->entity.flags51 & kEntityCollisionFlag);
  Frames(3);
  EXPECT_EQ(Count(world.Calls(), "remove"), 3u);

  // Back in: the hidden ones are reset at their spots, as the same peds.
  peds[0]->entity.placement.pos = {0.0f, 0.0f, 0.0f};
  MovePlayer(Local(13.5f, 0.0f, 9.94f));
  Frame();
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Actor(i).removed, 0);
    EXPECT_EQ(Actor(i).ped, peds[i]);
    EXPECT_TRUE(world.InWorld(peds[i]));
    EXPECT_TRUE(peds[i]->entity.flags52 & kEntityVisibleFlag);
  }
  EXPECT_TRUE(Same(At(peds[0]), Actor(0).home));
  EXPECT_EQ(Actor(3).state, club::kActorDoorPost);
  EXPECT_EQ(CountPrefix(world.Log(), "Local club actor created"), 4u);

  // Not wanted any more while the player is inside: it stays while seen.
  Actor(2).present = 0;
  Frames(5);
  EXPECT_EQ(Actor(2).removed, 0);
  world.SetOnScreen(peds[2], false);
  Frame();
  EXPECT_EQ(Actor(2).removed, 1);
}

TEST_F(CrowdWorld, F12Keys) {
  NoCast();
  Frame();
  struct Press {
    const char* name;
    int modifier;  // 0 none
    const char* line;
  } presses[] = {
      {"F12", 0, "F12 player dance on"},
      {"F12 again", 0, "F12 player dance off"},
  };
  for (const Press& p : presses) {
    SCOPED_TRACE(p.name);
    platform::host::SetKeyDown(kF12, true);
    Frames(5);  // held: one toggle
    platform::host::SetKeyDown(kF12, false);
    Frame();
    EXPECT_EQ(LastLineBesidesTheFloor(world.Log()), p.line);
  }
  EXPECT_EQ(Count(world.Log(), "F12 player dance on"), 1u);
  EXPECT_EQ(Club().control.autoDance, 0);

  // Shift cycles the player's dance; an id outside the cycle starts it.
  Club().control.selectedDance = 226;
  platform::host::SetKeyDown(kShift, true);
  for (int32_t expected : {228, 231, 229, 227, 228}) {
    platform::host::SetKeyDown(kF12, true);
    Frames(2);
    platform::host::SetKeyDown(kF12, false);
    Frame();
    EXPECT_EQ(Club().control.selectedDance, expected);
    EXPECT_EQ(LastLineBesidesTheFloor(world.Log()), "Player dance selected: " + std::to_string(expected));
  }
  platform::host::SetKeyDown(kShift, false);
  EXPECT_EQ(Club().control.danceRequested, 0);

  // Ctrl writes the labels switch into the INI file.
  platform::host::SetKeyDown(kControl, true);
  for (const char* written : {"0", "1"}) {
    platform::host::SetKeyDown(kF12, true);
    Frame();
    platform::host::SetKeyDown(kF12, false);
    Frame();
    EXPECT_EQ(Club().control.danceLabels, std::string(written) == "1" ? 1 : 0);
    EXPECT_EQ(platform::IniReadText(core::Core().PluginIniWide, "Club", "DebugDanceLabels", "", 16), written);
  }
  platform::host::SetKeyDown(kControl, false);

  // Losing the focus clears the latch: F12 still held counts again.
  platform::host::SetKeyDown(kF12, true);
  Frame();
  EXPECT_EQ(Club().control.danceRequested, 1);
  platform::host::SetOwnWindowInFront(false);
  Frames(2);
  EXPECT_EQ(Club().control.danceRequested, 1);
  platform::host::SetOwnWindowInFront(true);
  Frame();
  EXPECT_EQ(Club().control.danceRequested, 0);
}

TEST_F(CrowdWorld, AutomaticDanceAndTheMovementHeldLine) {
  NoCast();
  // Standing on the dance floor: the dance starts 500 ms after the first
  // frame, on the player's clump.
  Frame();
  const uint64_t first = now - 50;
  while (now < first + 500) {
    EXPECT_EQ(Club().control.danceRequested, 0);
    Frame();
  }
  Frame();
  EXPECT_EQ(Club().control.danceRequested, 1);
  EXPECT_TRUE(Blended(player, 28, 228, 4.0f));
  EXPECT_EQ(Club().crowd.counts.playerDancing, 1);
  EXPECT_EQ(Club().PlayerOnDanceFloor, 1);

  // Holding W: no dance, and after 1.5 s without getting anywhere one line.
  world.ClearRecords();
  platform::host::SetKeyDown('W', true);
  const uint64_t held = now;
  Frame();
  EXPECT_EQ(Club().control.danceRequested, 0);
  EXPECT_FALSE(Blended(player, 28, 228, 4.0f));
  const std::string line =
      "Player movement held without displacement: keys=1 stick=0 pad=0,0 control_mask=0 gui_focus=0 clean=0 "
      "dance_requested=0 dance_blend=0.000000 ped_state=1 move_state=1 on_floor=1";
  while (now < held + 1500) {
    EXPECT_EQ(Count(world.Log(), line), 0u);
    Frame();
  }
  Frames(20);
  EXPECT_EQ(Count(world.Log(), line), 1u);
  // Released: 500 ms on the dance comes back; held again: a second line.
  platform::host::SetKeyDown('W', false);
  const uint64_t lastMoved = now - 50;
  while (now < lastMoved + 500) {
    Frame();
    EXPECT_EQ(Club().control.danceRequested, 0);
  }
  Frame();
  EXPECT_EQ(Club().control.danceRequested, 1);
  platform::host::SetKeyDown('W', true);
  Frames(40);
  EXPECT_EQ(Count(world.Log(), line), 2u);
  platform::host::SetKeyDown('W', false);

  // The stick moves the player too: outside -10..10.
  world.pad().leftStickX = 10;
  Frames(12);
  EXPECT_EQ(Club().control.danceRequested, 1);
  world.pad().leftStickX = -11;
  Frame();
  EXPECT_EQ(Club().control.danceRequested, 0);
  EXPECT_EQ(Club().crowd.lastMovementInputAt, now - 50);
}

TEST_F(CrowdWorld, RespawnOrderWithin3000Ms) {
  NoCast();
  world.SetHealth(player, 40.0f);
  player->armour = 50.0f;
  world.playerInfo().state = 3;
  Club().control.pendingRespawnUntil = now + 3000;
  Frame();
  EXPECT_EQ(Club().control.pendingRespawnUntil, 0u);
  EXPECT_EQ(Club().NativeSpawnCount, 1u);
  EXPECT_EQ(world.Health(player), 100.0f);
  EXPECT_EQ(player->armour, 0.0f);
  EXPECT_EQ(world.playerInfo().state, 0);
  EXPECT_TRUE(Blended(player, 0, 3, 16.0f));
  EXPECT_EQ(Count(world.Log(), "Authoritative native spawn applied: oldHp=40.000000 newHp=100"), 1u);
  Frames(3);
  EXPECT_EQ(Club().NativeSpawnCount, 1u);

  // No player ped for 4 s: the order is dropped.
  Club().control.pendingRespawnUntil = now + 3000;
  world.findPlayerAnswersNull = true;
  player->pedType = 4;
  Frames(80);
  world.findPlayerAnswersNull = false;
  player->pedType = 0;
  Frame();
  EXPECT_EQ(Club().control.pendingRespawnUntil, 0u);
  EXPECT_EQ(Club().NativeSpawnCount, 1u);
}

TEST_F(CrowdWorld, PausedOnlyThePerformanceLogControlCursorAndProbe) {
  Cast({Guest(23, Local(8.0f, 0.0f, 9.94f))});
  Club().control.cleanView = 1;
  world.game().Write(game::En10(game::Sym::TimerUserPause), {1});
  Frames(41);
  EXPECT_TRUE(world.AddPedCalls().empty());
  EXPECT_TRUE(world.ModelRequests().empty());
  // Club control learns the ped layout before it reads a command, paused too.
  EXPECT_EQ(world.Log(), (std::vector<std::string>{"Private ped memory: health=852 fire=1316 ready=1",
                                                   "Local crowd probe enabled=1 retail=1 paused=1"}));
  EXPECT_EQ(Club().crowd.cursorHideCount, 1);
  EXPECT_EQ(testing_support::Lines(testing_support::ReadText(world.folder() + "QuorlatineClubPerformance.csv")).size(),
            3u);  // the header and two rows
  // Unpaused, the crowd comes.
  world.game().Write(game::En10(game::Sym::TimerUserPause), {0});
  EXPECT_TRUE(FramesUntil([&] { return Actor(0).ped != nullptr; }, 10));
}

TEST_F(CrowdWorld, GatesAndTheProbe) {
  Cast({Guest(23, Local(8.0f, 0.0f, 9.94f))});
  world.loadSteps = 0;
  struct Case {
    const char* name;
    bool retail;
    uint8_t localCrowd;
    const char* probe;
  } cases[] = {
      {"another build", false, 1, "Local crowd probe enabled=1 retail=0 paused=0"},
      {"LocalCrowd off", true, 0, "Local crowd probe enabled=0 retail=1 paused=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    profiles::Verified().IsRetailExecutable = c.retail;
    Club().LocalCrowd = c.localCrowd;
    Club().crowd.probeDueAt = 0;
    Frames(20);
    EXPECT_EQ(world.Log().back(), c.probe);
    EXPECT_TRUE(world.AddPedCalls().empty());
    EXPECT_EQ(Club().performance.frequency, 0u);
  }
  // The probe comes every 30 s, whatever the gates.
  const size_t probes = CountPrefix(world.Log(), "Local crowd probe");
  Frames(600, 100);
  EXPECT_EQ(CountPrefix(world.Log(), "Local crowd probe"), probes + 2);

  // On: the probe frame also names the pool, the player and the strip block.
  profiles::Verified().IsRetailExecutable = true;
  Club().LocalCrowd = 1;
  Club().crowd.probeDueAt = 0;
  const size_t before = world.Log().size();
  Frame();
  const std::vector<std::string> log = world.Log();
  EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<ptrdiff_t>(before), log.end()),
            (std::vector<std::string>{
                // Club control, ahead of the probe, learns the layout.
                "Private ped memory: health=852 fire=1316 ready=1",
                "Local crowd probe enabled=1 retail=1 paused=0",
                "Local crowd pool/player=" + std::to_string(game::AddrOf(&world.pool())) + "/" +
                    std::to_string(game::AddrOf(player)),
                // This world lays out none of the calls the club hooks.
                "Taxi exit gate: 0x4BD8A8 NOT hooked (unexpected bytes)",
                "Taxi entry: 0x4BDC14 NOT hooked (unexpected bytes)",
                "Local crowd weapon/impact damage callsites installed: 0",
                "Local club safe melee fire callsites installed: 0",
                "Local crowd strip block=3 num=8",
                "Club crowd: riot.ifp loaded; slot 225 length=2.000000 (Malibu clap)",
                "Local club actor created: model=23",
            }));
  EXPECT_NE(Actor(0).ped, nullptr);
}

TEST_F(CrowdWorld, GameDataNotAsExpectedEndsTheFrame) {
  Cast({Guest(23, Local(8.0f, 0.0f, 9.94f))});
  world.loadSteps = 0;
  const uintptr_t instruction = game::En10(game::Sym::AnimStreamBaseInstruction);
  struct Case {
    const char* name;
    uint8_t opcode;
    uint32_t base;
    int32_t blocks;
    bool works;
  } cases[] = {
      {"another instruction", 0x90, 7000, 8, false},
      {"base below 6500", 0x05, 6499, 8, false},
      {"base above 100000", 0x05, 100001, 8, false},
      {"strip block past the count", 0x05, 7000, 3, false},
      {"lowest base", 0x05, 6500, 8, true},
      {"highest base", 0x05, 100000, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Club().ClubActors[0] = Guest(23, Local(8.0f, 0.0f, 9.94f));
    world.ClearRecords();
    world.game().Write(instruction, {c.opcode});
    world.game().WriteU32(instruction + 1, c.base);
    world.game().WriteU32(game::En10(game::Sym::AnimBlockCount), static_cast<uint32_t>(c.blocks));
    Frames(3);
    EXPECT_EQ(!world.AddPedCalls().empty(), c.works);
    // The block itself is asked for only with a good base.
    const bool asked = std::any_of(world.ModelRequests().begin(), world.ModelRequests().end(),
                                   [&](auto r) { return r.first == static_cast<int32_t>(c.base) + 3; });
    EXPECT_EQ(asked, c.works);
  }
  // An unknown ped layout: nothing at all.
  Club().ClubActors[0] = Guest(23, Local(8.0f, 0.0f, 9.94f));
  world.ClearRecords();
  world.SetOperands(852, 1316, 1200);
  Frames(3);
  EXPECT_TRUE(world.AddPedCalls().empty());
  EXPECT_TRUE(world.ModelRequests().empty());
}

TEST_F(CrowdWorld, RiotBlockAndItsClap) {
  NoCast();
  struct Case {
    const char* name;
    float clap;
    const char* line;
    uint8_t clapReady;
  } cases[] = {
      {"Malibu clap", 2.01f, "Club crowd: riot.ifp loaded; slot 225 length=2.010000 (Malibu clap)", 1},
      {"stock", 1.5f, "Club crowd: riot.ifp loaded; slot 225 length=1.500000 (stock, clap disabled)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.clapLength = c.clap;
    world.LoadAnimBlock(sim::ClubGame::kRiotBlock);
    Frames(3);
    EXPECT_EQ(Count(world.Log(), c.line), 1u);
    EXPECT_EQ(Club().RiotAnimsLoaded, 1);
    EXPECT_EQ(Club().MalibuClapReady, c.clapReady);
    world.LoadAnimBlock(sim::ClubGame::kRiotBlock, false);
    world.loadSteps = 1000;
    Frame();
    EXPECT_EQ(Club().RiotAnimsLoaded, 0);
    EXPECT_EQ(Club().MalibuClapReady, 0);
  }
}

TEST_F(CrowdWorld, TheDjStaysWholeAndGuestsKeepTheirUpkeep) {
  world.loadSteps = 0;
  ActorRecord dj = Guest(37, Local(1.16f, 0.0f, 10.44f), 232);
  dj.dj = 1;
  ActorRecord aside = Guest(24, Local(8.0f, 2.0f, 9.94f), 227);
  Cast({dj, aside});
  ASSERT_TRUE(FramesUntil([&] { return Club().crowd.counts.localPeds == 2; }, 10));
  CPed* djPed = Actor(0).ped;
  world.SetHealth(djPed, 40.0f);
  djPed->armour = 10.0f;
  Frame();
  EXPECT_EQ(world.Health(djPed), 100.0f);
  EXPECT_EQ(djPed->armour, 0.0f);
  EXPECT_EQ(djPed->entity.flags53 & 0x3E, 0x3E);
  EXPECT_TRUE(Blended(djPed, 28, 232, 8.0f));

  // A guest that stepped aside plays 227 as 228, and once settled turns
  // back to its heading at 2.1 rad/s.
  CPed* ped = Actor(1).ped;
  Actor(1).steppedAside = 1;
  Actor(1).returnCheckAt = now + 60000;
  Actor(1).refacePending = 1;
  Actor(1).settleUntil = now;
  ped->rotationCur = 0.0f;
  world.ClearRecords();
  world.SetTimeStep(2.5f);  // 0.05 s: 0.105 rad a frame
  Frame();
  EXPECT_TRUE(Blended(ped, 28, 228, 8.0f));
  EXPECT_NEAR(ped->rotationCur, 0.105f, 1e-5f);
  EXPECT_EQ(Actor(1).refacePending, 1);
  world.SetTimeStep(2.5f);
  Frames(12);
  world.SetTimeStep(2.5f);
  EXPECT_FLOAT_EQ(ped->rotationCur, 1.0f);
  EXPECT_EQ(Actor(1).refacePending, 0);

  // A busy actor is counted as reacting and left to its response (startled
  // here, and calming down only in a minute).
  Actor(1).busy = 1;
  Actor(1).state = club::kActorStartled;
  Actor(1).calmAt = now + 60000;
  world.ClearRecords();
  Frame();
  EXPECT_EQ(Club().crowd.counts.reacting, 1u);
  EXPECT_FALSE(Blended(ped, 28, 228, 8.0f));
}

TEST_F(CrowdWorld, CursorOfTheCleanView) {
  NoCast();
  struct Case {
    const char* name;
    int32_t startCount;
    int32_t hides;
  } cases[] = {
      {"shown once: one hide does it", 0, 1},
      {"shown many times: at most 16 hides", 20, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::host::SetCursorDisplayCount(c.startCount);
    Club().control.cleanView = 1;
    Frames(3);
    EXPECT_EQ(Club().crowd.cursorHideCount, c.hides);
    EXPECT_EQ(platform::host::CursorDisplayCount(), c.startCount - c.hides);
    // The panel takes the input: every hide is undone.
    Club().control.guiFocus = 1;
    Frame();
    EXPECT_EQ(Club().crowd.cursorHideCount, 0);
    EXPECT_EQ(platform::host::CursorDisplayCount(), c.startCount);
    Club().control.guiFocus = 0;
    platform::host::SetOwnWindowInFront(false);
    Frame();
    EXPECT_EQ(Club().crowd.cursorHideCount, 0);
    platform::host::SetOwnWindowInFront(true);
    Club().control.cleanView = 0;
  }
}

TEST_F(CrowdWorld, DjStateEdges) {
  NoCast();
  struct Step {
    bool djMode, live;
    int32_t state;
    uint8_t waiting;
  } steps[] = {
      {true, false, 1, 1}, {true, true, 2, 0}, {true, false, 1, 1}, {false, false, 0, 0}, {false, true, 0, 0},
  };
  for (const Step& s : steps) {
    beat::Beat().DjMode = s.djMode;
    beat::Beat().DjClockLive = s.live;
    Frame();
    EXPECT_EQ(Club().music.lastDjState, s.state);
    EXPECT_EQ(Club().music.waiting, s.waiting);
  }
}

TEST(BlankPadForInputLock, ClearsTheWordsOfEachLayout) {
  struct Case {
    uint16_t mode;
    std::vector<std::pair<uint32_t, uint32_t>> cleared;  // offset, bytes
  } cases[] = {
      {0, {{0x22, 2}, {0x0C, 2}, {0x4C, 2}, {0x36, 2}, {0xE2, 2}, {0xCC, 2}, {0x8E, 2}, {0x78, 2}, {0xB8, 2}, {0xA2, 2}}},
      {2,
       {{0x22, 2},
        {0x0C, 2},
        {0x20, 2},
        {0x36, 2},
        {0xCC, 2},
        {0x78, 2},
        {0x4A, 4},
        {0xE0, 4},
        {0x8C, 4},
        {0xB6, 4},
        {0xA2, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::vector<uint8_t> pad(sizeof(CPad), 0xAB);
    auto* p = reinterpret_cast<CPad*>(pad.data());
    p->mode = c.mode;
    club::BlankPadForInputLock(p);
    std::vector<uint8_t> expected(sizeof(CPad), 0xAB);
    std::memcpy(expected.data() + offsetof(CPad, mode), &c.mode, 2);
    for (const auto& [offset, bytes] : c.cleared) std::memset(expected.data() + offset, 0, bytes);
    EXPECT_EQ(pad, expected);
  }
}

TEST(NextPlayerDance, TheCycle) {
  for (const auto& [from, to] : std::vector<std::pair<int32_t, int32_t>>{
           {228, 231}, {231, 229}, {229, 227}, {227, 228}, {226, 228}, {230, 228}, {232, 228}, {0, 228}})
    EXPECT_EQ(club::NextPlayerDance(from), to) << from;
}

}  // namespace
