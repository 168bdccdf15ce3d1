// The choreography's planners over plain arrays: the step each actor draws,
// its idle variations, pairs and trios, spread start times and shout cues.
#include "club/crowd_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "club/crowd_hash.h"

namespace {

using club::ChoreographyFlags;
using club::ChoreographyKind;
using club::ChoreographyStep;
using club::Vec3;

constexpr uint32_t kSeeds = 4000;

uint8_t K(ChoreographyKind k) { return static_cast<uint8_t>(k); }

float Horizontal2(Vec3 a, Vec3 b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

TEST(CrowdPlanSeeds, PlanIdAndEventSeed) {
  // lowbias32((1000 * 0x9E3779B1 mod 2^32) ^ 0xC1A9B00B), and lowbias32(1000 ^ plan).
  EXPECT_EQ(club::ChoreographyPlanId(1000), club::LowBias32((1000u * 0x9E3779B1u) ^ 0xC1A9B00Bu));
  EXPECT_EQ(club::ChoreographyPlanId(1000 + (uint64_t{1} << 32)), club::ChoreographyPlanId(1000));
  EXPECT_EQ(club::ChoreographyEventSeed(1000, 77), club::LowBias32(1000u ^ 77u));
}

// Without a live beat before the stop, and for staff always: still, after a
// short start, with a short pause and no move.
TEST(PickChoreography, WaitingAndStaffStandStill) {
  const ChoreographyFlags cases[] = {
      {0, 1, 1, 0},
      {0, 0, 0, 0},
      {1, 1, 1, 1},  // staff, even after a live beat
      {0, 1, 1, 1},
  };
  for (const ChoreographyFlags& flags : cases) {
    bool all = true;
    uint32_t lowestPause = 99999, highestPause = 0, highestStart = 0;
    for (uint32_t seed = 0; seed < kSeeds; ++seed) {
      const ChoreographyStep s = club::PickChoreography(seed * 2654435761u, seed % 62, flags);
      all = all && s.kind == ChoreographyKind::Still && s.anim == 3 && s.moveMs == 0 && s.start < 1200;
      lowestPause = std::min(lowestPause, s.pauseMs);
      highestPause = std::max(highestPause, s.pauseMs);
      highestStart = std::max(highestStart, s.start);
    }
    EXPECT_TRUE(all);
    EXPECT_GE(lowestPause, 200u);
    EXPECT_LE(highestPause, 1399u);
    EXPECT_GT(highestStart, 1100u);  // the whole range is used
    EXPECT_LT(lowestPause, 260u);
    EXPECT_GT(highestPause, 1340u);
  }
}

// After a live beat: the kinds the loaded animations allow, each with its
// animation and timing.
TEST(PickChoreography, KindsFollowTheLoadedAnimations) {
  struct Case {
    ChoreographyFlags flags;
    std::set<uint8_t> kinds;
  } cases[] = {
      {{1, 1, 1, 0}, {0, 1, 2, 3, 4, 5}},
      {{1, 0, 1, 0}, {1, 2, 3, 4, 5}},
      {{1, 1, 0, 0}, {3, 4, 5}},
      {{1, 0, 0, 0}, {3, 4, 5}},
  };
  const int32_t anims[] = {225, 221, 223, -1, 3, 9};
  for (const Case& c : cases) {
    std::set<uint8_t> seen;
    bool timing = true;
    for (uint32_t seed = 0; seed < kSeeds; ++seed) {
      const ChoreographyStep s = club::PickChoreography(seed * 2654435761u, seed % 62, c.flags);
      seen.insert(K(s.kind));
      timing = timing && s.anim == anims[K(s.kind)] && s.start < 1500 && s.pauseMs >= 250 && s.pauseMs < 1800 &&
               s.turnRate >= 0.9f && s.turnRate < 2.5f && s.phase >= 0.0f && s.phase < 1.0f;
      switch (s.kind) {
        case ChoreographyKind::Still: timing = timing && s.moveMs >= 600 && s.moveMs < 1600; break;
        case ChoreographyKind::Tired: timing = timing && s.moveMs >= 1800 && s.moveMs < 3200; break;
        case ChoreographyKind::Shout: break;
        default: timing = timing && s.moveMs >= 2000 && s.moveMs < 4000; break;
      }
      if (s.kind == ChoreographyKind::Sway)
        timing = timing && s.speed >= 0.45f && s.speed < 0.6f;
      else
        timing = timing && s.speed >= 0.88f && s.speed < 1.14f;
    }
    EXPECT_EQ(seen, c.kinds) << int(c.flags.clapReady) << int(c.flags.riotLoaded);
    EXPECT_TRUE(timing);
  }
}

// A shout runs one or two whole cycles of 1933 ms at its speed, from the
// start of the animation: two when bit 5 of its length hash is set.
TEST(PickChoreography, ShoutLastsWholeCycles) {
  int doubles = 0, singles = 0;
  for (uint32_t seed = 0; seed < kSeeds; ++seed) {
    const uint32_t slot = seed % 62;
    const ChoreographyStep s = club::PickChoreography(seed, slot, {1, 1, 1, 0});
    if (s.kind != ChoreographyKind::Shout) continue;
    const bool twice = club::MixHash3(seed, slot, 8) & 0x20u;
    (twice ? doubles : singles)++;
    EXPECT_EQ(s.moveMs, static_cast<uint32_t>((twice ? 2.0 : 1.0) * 1933.0 / s.speed)) << seed;
    EXPECT_EQ(s.phase, 0.0f);
  }
  EXPECT_GT(doubles, 20);
  EXPECT_GT(singles, 20);
}

TEST(HashCrowdVariation, ScratchNeverRunsIntoASecondCycle) {
  int scratches = 0;
  for (uint32_t counter = 0; counter < 3000; ++counter) {
    for (int32_t group : {-1, 0, 5}) {
      const club::CrowdVariation v = club::HashCrowdVariation(0xC0FFEEu, counter % 62, group, 1, 2, counter);
      EXPECT_GE(v.speed, 0.85f);
      EXPECT_LT(v.speed, 1.17f);
      if (v.anim != 152) {
        EXPECT_GE(v.durationMs, 2600u);
        EXPECT_LT(v.durationMs, 6500u);
        continue;
      }
      ++scratches;
      EXPECT_LE(v.durationMs, static_cast<uint32_t>(1933.0 / v.speed) + 400u);
      EXPECT_EQ(v.phase, 0.0f);
    }
  }
  EXPECT_GT(scratches, 100);
}

// Alone: stand, look or scratch. In a group the leader chats (or
// scratches); in a group of 0 or 1 member index 0 always leads.
TEST(HashCrowdVariation, AnimationsByRole) {
  std::map<int, std::set<int32_t>> seen;  // by role
  for (uint32_t counter = 0; counter < 2000; ++counter) {
    seen[0].insert(club::HashCrowdVariation(9, 4, -1, 0, 0, counter).anim);
    seen[1].insert(club::HashCrowdVariation(9, 4, 3, 0, 0, counter).anim);
    seen[1].insert(club::HashCrowdVariation(9, 4, 3, 0, 1, counter).anim);
    seen[2].insert(club::HashCrowdVariation(9, 4, 3, 0, 2, counter).anim);
  }
  EXPECT_EQ(seen[0], (std::set<int32_t>{3, 152, 153}));
  EXPECT_EQ(seen[1], (std::set<int32_t>{11, 152}));
  EXPECT_EQ(seen[2], (std::set<int32_t>{3, 11, 152, 153}));  // leader sometimes, follower sometimes
}

// Guests in a row 1 m apart pair up; nobody far, unmasked or on another
// level joins; every group is a pair or a trio within reach.
TEST(PairCrowdGuests, PairsAndTriosWithinReach) {
  std::vector<Vec3> at;
  for (int i = 0; i < 12; ++i) at.push_back({static_cast<float>(i % 6), static_cast<float>(i / 6) * 1.2f, 10.0f});
  at.push_back({40.0f, 40.0f, 10.0f});  // 12: far away
  at.push_back({0.5f, 0.5f, 11.5f});    // 13: above the others
  at.push_back({1.5f, 0.5f, 10.0f});    // 14: masked out
  std::vector<uint8_t> mask(at.size(), 1);
  mask[14] = 0;
  for (uint32_t seed = 0; seed < 300; ++seed) {
    const std::vector<int32_t> groups = club::PairCrowdGuests(at, mask, seed);
    ASSERT_EQ(groups.size(), at.size());
    EXPECT_EQ(groups[12], -1);
    EXPECT_EQ(groups[13], -1);
    EXPECT_EQ(groups[14], -1);
    std::map<int32_t, std::vector<size_t>> members;
    for (size_t i = 0; i < groups.size(); ++i)
      if (groups[i] >= 0) members[groups[i]].push_back(i);
    int32_t expectId = 0;
    for (const auto& [id, who] : members) {
      EXPECT_EQ(id, expectId++);  // numbered from 0 without gaps
      ASSERT_TRUE(who.size() == 2 || who.size() == 3) << who.size();
      EXPECT_LT(Horizontal2(at[who[0]], at[who[1]]), 6.76f);
    }
    // Twelve guests 1 m apart: nearly all of them find company.
    size_t grouped = 0;
    for (size_t i = 0; i < 12; ++i) grouped += groups[i] >= 0;
    EXPECT_GE(grouped, 8u);
  }
}

// A lone guest next to a pair joins it when its draw is below 0.6.
TEST(PairCrowdGuests, ThirdJoinsOnItsDraw) {
  const std::vector<Vec3> at = {{0.0f, 0.0f, 5.0f}, {1.0f, 0.0f, 5.0f}, {0.5f, 2.0f, 5.0f}};
  const std::vector<uint8_t> mask = {1, 1, 1};
  int joined = 0, stayed = 0;
  for (uint32_t seed = 0; seed < 200; ++seed) {
    const std::vector<int32_t> groups = club::PairCrowdGuests(at, mask, seed);
    // 0 and 1 are nearest; 2 is 2 m from their middle, 2.06 m from either.
    const bool pairFirst = groups[0] == 0 && groups[1] == 0;
    if (!pairFirst) continue;
    const bool joins = club::HashUnit3(seed, 2, 12) < 0.6f;
    EXPECT_EQ(groups[2], joins ? 0 : -1) << seed;
    (joins ? joined : stayed)++;
  }
  EXPECT_GT(joined, 20);
  EXPECT_GT(stayed, 20);
}

TEST(SpreadBeatPhases, TooShortAModulusLeavesTheOffsets) {
  const std::vector<Vec3> at(5, Vec3{1.0f, 1.0f, 1.0f});
  const std::vector<uint8_t> mask(5, 1);
  std::vector<uint32_t> offsets = {0, 1, 2, 3, 4};
  club::SpreadBeatPhases(offsets, at, mask, 100, 120);
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}

// Close neighbours end at least a gap apart; guests far away, on another
// level or unmasked keep theirs.
TEST(SpreadBeatPhases, NeighboursEndAGapApart) {
  const std::vector<Vec3> at = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {9, 9, 0}, {0, 0, 2}, {0.5f, 0.5f, 0}};
  const std::vector<uint8_t> mask = {1, 1, 1, 1, 1, 1, 0};
  std::vector<uint32_t> offsets = {10, 20, 30, 40, 15, 25, 35};
  club::SpreadBeatPhases(offsets, at, mask, 1500, 120);
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = i + 1; j < 4; ++j) {
      EXPECT_LT(offsets[i], 1500u);
      EXPECT_GE(std::abs(static_cast<int64_t>(offsets[i]) - static_cast<int64_t>(offsets[j])), 120) << i << "," << j;
    }
  EXPECT_EQ(offsets[0], 10u);  // the first of a cluster stays
  EXPECT_EQ(offsets[4], 15u);
  EXPECT_EQ(offsets[5], 25u);
  EXPECT_EQ(offsets[6], 35u);
}

// A packed crowd after a live beat: 2 to 4 cues when there are candidates,
// never two within 1.5 m on one level, each ending 400 ms before its
// actor's move does, only live, shout-capable movers with a long move.
TEST(PickCrowdMembers, CuesAreFewSpacedAndInsideTheMove) {
  std::vector<Vec3> at;
  for (int i = 0; i < 48; ++i)
    at.push_back({static_cast<float>(i % 8) * 0.9f, static_cast<float>(i / 8) * 0.9f, 10.0f});
  std::vector<uint8_t> live(at.size(), 1), capable(at.size(), 1);
  for (size_t i = 0; i < at.size(); i += 5) live[i] = 0;
  for (size_t i = 1; i < at.size(); i += 7) capable[i] = 0;
  std::map<size_t, int> counts;
  for (uint32_t seed = 1; seed < 500; ++seed) {
    std::vector<ChoreographyStep> steps;
    for (uint32_t i = 0; i < at.size(); ++i) steps.push_back(club::PickChoreography(seed, i, {1, 1, 1, 0}));
    const std::vector<club::ShoutCue> cues = club::PickCrowdMembers(steps, at, live, capable, seed);
    counts[cues.size()]++;
    EXPECT_LE(cues.size(), 4u);
    for (size_t k = 0; k < cues.size(); ++k) {
      const uint32_t i = cues[k].actor;
      const ChoreographyStep& s = steps[i];
      EXPECT_TRUE(live[i] && capable[i]);
      EXPECT_LE(K(s.kind), 3);
      EXPECT_GE(s.moveMs, 1200u);
      EXPECT_GE(cues[k].delayMs, s.start + 250);
      EXPECT_LE(cues[k].delayMs + 400, s.start + s.moveMs);
      if (k == 0) {
        EXPECT_GE(cues[k].delayMs, s.start + 300);
        EXPECT_LT(cues[k].delayMs, s.start + 900);
      } else {
        EXPECT_GE(cues[k].delayMs, cues[k - 1].delayMs + 600);
      }
      for (size_t m = 0; m < k; ++m) EXPECT_GE(Horizontal2(at[cues[m].actor], at[i]), 2.25f);
    }
  }
  EXPECT_GT(counts[2] + counts[3] + counts[4], 400);
  EXPECT_GT(counts[4], 0);
}

// Shouters are tried first, then by the order hash, then by index.
TEST(CrowdOrderLess, ShoutersFirstThenHash) {
  std::vector<ChoreographyStep> steps(10);
  for (auto& s : steps) s.kind = ChoreographyKind::Clap;
  steps[7].kind = ChoreographyKind::Shout;
  std::vector<uint32_t> order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return club::CrowdOrderLess(a, b, steps, 5); });
  EXPECT_EQ(order[0], 7u);
  for (size_t k = 2; k < order.size(); ++k)
    EXPECT_LT(club::MixHash3(5, order[k - 1], 41), club::MixHash3(5, order[k], 41));
  EXPECT_FALSE(club::CrowdOrderLess(3, 3, steps, 5));
}

TEST(CountCrowdGroups, PlacesAndCensus) {
  const std::vector<int32_t> groups = {-1, 0, 1, 0, 1, 2, 1, -1, 2};
  const club::GroupCensus c = club::CountCrowdGroups(groups);
  const int32_t index[] = {0, 0, 0, 1, 1, 0, 2, 0, 1};
  const int32_t size[] = {0, 2, 3, 2, 3, 2, 3, 0, 2};
  for (size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(c.places[i].index, index[i]) << i;
    EXPECT_EQ(c.places[i].size, size[i]) << i;
  }
  EXPECT_EQ(c.pairs, 2u);
  EXPECT_EQ(c.trios, 1u);
}

}  // namespace
