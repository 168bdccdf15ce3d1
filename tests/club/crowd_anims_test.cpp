// The club's animation functions over the game's blend and association list.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "club/crowd_anims.h"
#include "club/state.h"
#include "tests/support/club_world.h"

namespace {

using club::Club;
using clubworld::BlendCall;
using clubworld::ClubWorld;

// NaN and infinity feed the phase and length cases, where the functions under test are expected to
// give a fallback value instead of passing them on.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// A page of the game image that the tests take out of memory.
constexpr uintptr_t kGonePage = 0xB60000;

// One (group, anim) pair from a blend call; the defaulted == lets a whole sequence of calls be
// checked with one EXPECT_EQ.
struct Played {
  int32_t group, anim;
  bool operator==(const Played&) const = default;
};

// Keeps only the group and anim of each recorded blend, in call order, so a case can state which
// animations were asked for and in what sequence.
std::vector<Played> PlayedOf(const std::vector<BlendCall>& calls) {
  std::vector<Played> out;
  for (const BlendCall& c : calls) out.push_back({c.group, c.anim});
  return out;
}

// Each case sets the riot and clap flags and whether the world's blend answers null, then checks
// the blend calls and the record's currentAnim. For example, "leaving tired" starts at 9, asks for
// 229, and expects a stand (0,3) before (28,229).
TEST(SetGuestDance, WhichAnimationPlays) {
  struct Case {
    const char* name;
    int32_t dance;    // the record's own
    int32_t current;  // the record's current animation
    int32_t anim;     // asked for
    bool riot, clap, nullBlend;
    std::vector<Played> blends;
    // The null-association rows show that currentAnim keeps its old value, -1 included, when the
    // blend gives nothing back.
    int32_t currentAfter;
  } cases[] = {
      {"own dance 227 plays 228", 227, -1, -1, false, false, false, {{28, 228}}, 228},
      {"no dance of its own plays 228", 0, -1, -1, false, false, false, {{28, 228}}, 228},
      {"own dance", 229, -1, -1, false, false, false, {{28, 229}}, 229},
      {"227 asked for plays", 229, -1, 227, false, false, false, {{28, 227}}, 227},
      {"riot without the riot block", 228, 228, 221, false, false, false, {{0, 3}}, 3},
      {"riot with the riot block", 228, 228, 221, true, false, false, {{27, 221}}, 221},
      {"clap without the clap", 228, 228, 225, true, false, false, {{0, 3}}, 3},
      {"clap", 228, 228, 225, true, true, false, {{27, 225}}, 225},
      {"stand idle", 228, 228, 3, false, false, false, {{0, 3}}, 3},
      {"leaving tired stands first", 228, 9, 229, false, false, false, {{0, 3}, {28, 229}}, 229},
      {"the same again", 228, 228, 228, false, false, false, {{28, 228}}, 228},
      {"null association keeps the current", 228, 231, 229, false, false, true, {{28, 229}}, 231},
      {"null association on the first start", 228, -1, -1, false, false, true, {{28, 228}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world for each case, so no blend log or club flag carries over from the case before.
    ClubWorld world;
    Club().RiotAnimsLoaded = c.riot;
    Club().MalibuClapReady = c.clap;
    world.blendAnswersNull = c.nullBlend;
    CPed* ped = world.AddPed();
    club::ActorRecord record;
    record.danceAnim = c.dance;
    record.currentAnim = c.current;
    club::SetGuestDance(record, ped, c.anim, 1.0f, 0.0f);
    EXPECT_EQ(PlayedOf(world.Blends()), c.blends);
    // In these cases every blend uses speed 4 and the ped's own clump.
    for (const BlendCall& b : world.Blends()) {
      EXPECT_EQ(b.blendSpeed, 4.0f);
      EXPECT_EQ(b.clump, ped->entity.rwObject.get());
    }
    EXPECT_EQ(record.currentAnim, c.currentAfter);
  }
}

// Asking for 3 or 9 fades an existing 28/228 association at -4, while 229 leaves it alone. The
// second call, once the record already shows the requested animation, fades nothing.
TEST(SetGuestDance, SwitchingToStandOrTiredFadesTheDances) {
  for (const int32_t anim : {3, 9, 229}) {
    SCOPED_TRACE(anim);
    ClubWorld world;
    CPed* ped = world.AddPed();
    CAnimBlendAssociation* dancing = world.AddAssociation(ped, 28, 228, 0x10, 1.0f, 0.0f);
    club::ActorRecord record;
    record.currentAnim = 228;
    club::SetGuestDance(record, ped, anim, 1.0f, 0.0f);
    EXPECT_EQ(dancing->blendDelta, anim == 229 ? 0.0f : -4.0f);
    // Asking again for what plays fades nothing.
    dancing->blendDelta = 0.0f;
    club::SetGuestDance(record, ped, anim, 1.0f, 0.0f);
    EXPECT_EQ(dancing->blendDelta, 0.0f);
  }
}

// The pre-made association's flags go from 0x24 to 0x07 in every case. When the record isn't
// already playing, speed comes from the argument and time is the clamped phase times the length.
// For example, phase 0.5 on length 2 gives 1.0, and phase 1.5 clamps first and then scales to 2 ×
// 0.999.
TEST(SetGuestDance, FlagsSpeedAndStartPoint) {
  struct Case {
    const char* name;
    int32_t anim;
    bool alreadyPlaying;
    float length;  // of the blended animation
    float phase;
    float speed;
    float expectedSpeed;
    float expectedTime;
  } cases[] = {
      {"half way", 221, false, 2.0f, 0.5f, 1.25f, 1.25f, 1.0f},
      {"past the end clamps before scaling", 221, false, 2.0f, 1.5f, 1.0f, 1.0f, 2.0f * 0.999f},
      {"before the start", 221, false, 2.0f, -0.3f, 1.0f, 1.0f, 0.0f},
      {"not a number", 221, false, 2.0f, kNaN, 1.0f, 1.0f, 0.0f},
      {"a long animation stays under its end", 3, false, 59.0f, 1.0f, 1.0f, 1.0f, 59.0f * 0.999f},
      {"unknown length keeps the time", 221, false, 0.04f, 0.5f, 1.0f, 1.0f, 0.7f},
      {"dances start where the game starts them", 229, false, 2.0f, 0.5f, 0.8f, 0.8f, 0.7f},
      {"already playing keeps speed and time", 221, true, 2.0f, 0.5f, 2.0f, 1.0f, 0.7f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClubWorld world;
    Club().RiotAnimsLoaded = 1;
    world.blendLength = c.length;
    CPed* ped = world.AddPed();
    club::ActorRecord record;
    record.currentAnim = c.alreadyPlaying ? c.anim : -1;
    // The group follows the anim (221 in 27, 229 in 28, else 0), so the pre-made association is
    // the one the function finds for that anim.
    const uint16_t group = c.anim == 221 ? 27 : c.anim == 229 ? 28 : 0;
    CAnimBlendAssociation* a = world.AddAssociation(ped, group, static_cast<int16_t>(c.anim), 0x24);
    a->hierarchy.set(world.AddHierarchy(c.length));
    a->speed = 1.0f;
    // A preset time of 0.7 shows which cases leave the start point untouched: the dance 229, a
    // length of 0.04, and a record already playing the anim.
    a->currentTime = 0.7f;
    club::SetGuestDance(record, ped, c.anim, c.speed, c.phase);
    EXPECT_EQ(a->flags, 0x07);
    EXPECT_EQ(a->speed, c.expectedSpeed);
    EXPECT_FLOAT_EQ(a->currentTime, c.expectedTime);
    EXPECT_EQ(record.currentAnim, c.anim);
  }
}

// Neither a ped whose clump is zero nor a null ped causes a blend, and currentAnim stays at its
// default of -1.
TEST(SetGuestDance, NoClumpNoCall) {
  ClubWorld world;
  CPed* ped = world.AddPed();
  ped->entity.rwObject.raw = 0;
  club::ActorRecord record;
  club::SetGuestDance(record, ped, 229, 1.0f, 0.0f);
  club::SetGuestDance(record, nullptr, 229, 1.0f, 0.0f);
  EXPECT_TRUE(world.Blends().empty());
  EXPECT_EQ(record.currentAnim, -1);
}

// Which associations of a chain the dance stop fades: keep 229.
TEST(StopDanceAnims, DanceLikeFadeableAndNotYetFading) {
  // Each row is one association. Only fadeable (0x10) dance-like ones not already fading at -4 or
  // faster are set to -4; 229 is spared as the kept anim, and 3, 226 and 230 are untouched.
  struct Case {
    const char* name;
    uint16_t group;
    int16_t anim;
    uint16_t flags;
    float delta;
    float expected;
  } cases[] = {
      {"riot", 27, 221, 0x10, 0.0f, -4.0f},
      {"strip 227", 28, 227, 0x10, 0.5f, -4.0f},
      {"strip 232", 28, 232, 0x10, 0.0f, -4.0f},
      {"strip 230 is no dance", 28, 230, 0x10, 0.0f, 0.0f},
      {"strip 226 is no dance", 28, 226, 0x10, 0.0f, 0.0f},
      {"the one kept", 28, 229, 0x10, 0.0f, 0.0f},
      {"chat", 0, 11, 0x10, 0.0f, -4.0f},
      {"scratch", 0, 152, 0x10, 0.0f, -4.0f},
      {"look", 0, 153, 0x10, 0.0f, -4.0f},
      {"stand", 0, 3, 0x10, 0.0f, 0.0f},
      {"not fadeable", 27, 221, 0x01, 0.0f, 0.0f},
      {"fading faster already", 27, 222, 0x10, -8.0f, -8.0f},
      {"fading just as fast", 27, 223, 0x10, -4.0f, -4.0f},
  };
  // All rows share one ped's chain, padded to 32 entries, so a single StopDanceAnims call covers
  // them and the 33rd entry tests the limit.
  ClubWorld world;
  CPed* ped = world.AddPed();
  std::vector<CAnimBlendAssociation*> made;
  for (const Case& c : cases) made.push_back(world.AddAssociation(ped, c.group, c.anim, c.flags, 1.0f, c.delta));
  // Only the first 32 of a chain are looked at.
  while (world.Chain(ped).size() < 32) world.AddAssociation(ped, 0, 1);
  CAnimBlendAssociation* beyond = world.AddAssociation(ped, 27, 221, 0x10);
  club::StopDanceAnims(ped, 229);
  for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(made[i]->blendDelta, cases[i].expected) << cases[i].name;
  EXPECT_EQ(beyond->blendDelta, 0.0f);
  // A null ped with -1 must simply return.
  club::StopDanceAnims(nullptr, -1);
}

// The strongest strip blend is the highest amount among group-28 entries in the first 32. That
// gives 0.5, ignoring stand's 0.9 in group 0, riot226 in group 27 and the 0.95 past the limit. It
// is 0 for an empty chain, no clump, or a null ped.
TEST(StripAnimations, FadeStrongestAndFind) {
  ClubWorld world;
  CPed* ped = world.AddPed();
  CPed* bare = world.AddPed();
  CPed* noClump = world.AddPed();
  noClump->entity.rwObject.raw = 0;
  CAnimBlendAssociation* stand = world.AddAssociation(ped, 0, 3, 0, 0.9f);
  CAnimBlendAssociation* weak = world.AddAssociation(ped, 28, 228, 0, 0.25f);
  CAnimBlendAssociation* strip226 = world.AddAssociation(ped, 28, 226, 0, 0.5f);
  CAnimBlendAssociation* riot226 = world.AddAssociation(ped, 27, 226, 0, 0.1f);
  while (world.Chain(ped).size() < 32) world.AddAssociation(ped, 0, 1);
  CAnimBlendAssociation* beyond = world.AddAssociation(ped, 28, 229, 0, 0.95f);

  EXPECT_EQ(club::StrongestStripBlend(ped), 0.5f);
  EXPECT_EQ(club::StrongestStripBlend(bare), 0.0f);
  EXPECT_EQ(club::StrongestStripBlend(noClump), 0.0f);
  EXPECT_EQ(club::StrongestStripBlend(nullptr), 0.0f);

  // The 28/226 entry is found, never the 27/226 one, though both share anim 226.
  EXPECT_EQ(club::FindStripAssociation(ped), strip226);
  EXPECT_EQ(club::FindStripAssociation(bare), nullptr);

  // Only group-28 entries within the first 32 get a blend delta of -12.
  club::FadeOutStripAnims(ped);
  EXPECT_EQ(weak->blendDelta, -12.0f);
  EXPECT_EQ(strip226->blendDelta, -12.0f);
  EXPECT_EQ(stand->blendDelta, 0.0f);
  EXPECT_EQ(riot226->blendDelta, 0.0f);
  EXPECT_EQ(beyond->blendDelta, 0.0f);
  club::FadeOutStripAnims(noClump);
  club::FadeOutStripAnims(nullptr);

  // Past the 32nd entry a 226 is not found.
  CPed* late = world.AddPed();
  while (world.Chain(late).size() < 32) world.AddAssociation(late, 0, 1);
  world.AddAssociation(late, 28, 226);
  EXPECT_EQ(club::FindStripAssociation(late), nullptr);
}

// The expected values give lengths strictly between 0.05 and 60 back unchanged and anything else
// as 0. A null association, a missing hierarchy, or a hierarchy whose bytes aren't readable also
// give 0.
TEST(ReadAnimTimeSafe, OnlyPlausibleLengthsFromReadableMemory) {
  ClubWorld world;
  // With this page unreadable, the hierarchy pointers set later point into memory the read has to
  // reject.
  world.MakeUnreadable(kGonePage);
  struct Case {
    const char* name;
    float length;
    float expected;
  } cases[] = {
      {"two seconds", 2.0f, 2.0f},       {"just over the floor", 0.0501f, 0.0501f},
      {"the floor", 0.05f, 0.0f},        {"the ceiling", 60.0f, 0.0f},
      {"just under it", 59.99f, 59.99f}, {"not a number", kNaN, 0.0f},
      {"infinite", kInf, 0.0f},          {"negative", -2.0f, 0.0f},
  };
  CPed* ped = world.AddPed();
  for (const Case& c : cases) {
    CAnimBlendAssociation* a = world.AddAssociation(ped, 0, 1);
    a->hierarchy.set(world.AddHierarchy(c.length));
    EXPECT_EQ(club::ReadAnimTimeSafe(a), c.expected) << c.name;
  }
  CAnimBlendAssociation* a = world.AddAssociation(ped, 0, 1);
  EXPECT_EQ(club::ReadAnimTimeSafe(a), 0.0f) << "no hierarchy";
  EXPECT_EQ(club::ReadAnimTimeSafe(nullptr), 0.0f);
  a->hierarchy.raw = kGonePage + 0x40;
  EXPECT_EQ(club::ReadAnimTimeSafe(a), 0.0f) << "hierarchy in memory that is gone";
  // The length's last bytes would lie past readable memory.
  a->hierarchy.raw = kGonePage - 0x20;
  EXPECT_EQ(club::ReadAnimTimeSafe(a), 0.0f) << "hierarchy cut short";
}

// Run once with a real association and once with the blend answering null. The fall (0,13) is
// blended once at speed 8, and the flags change from 0x27 to 0x05 only when an association comes
// back. pedState 54 and moveState 1 are set either way.
TEST(PlayKnockDown, FallsOnceInPlace) {
  for (const bool nullBlend : {false, true}) {
    SCOPED_TRACE(nullBlend ? "no association" : "association");
    ClubWorld world;
    world.blendAnswersNull = nullBlend;
    CPed* ped = world.AddPed();
    CAnimBlendAssociation* fall = world.AddAssociation(ped, 0, 13, 0x27);
    ped->pedState = 1;
    ped->moveState = 4;
    club::PlayKnockDown(ped);
    EXPECT_EQ(PlayedOf(world.Blends()), (std::vector<Played>{{0, 13}}));
    EXPECT_EQ(world.Blends()[0].blendSpeed, 8.0f);
    EXPECT_EQ(fall->flags, nullBlend ? 0x27 : 0x05);
    EXPECT_EQ(ped->pedState, 54);
    EXPECT_EQ(ped->moveState, 1);
  }
  // A null ped produces no blend call.
  ClubWorld world;
  club::PlayKnockDown(nullptr);
  EXPECT_TRUE(world.Blends().empty());
}

}  // namespace
