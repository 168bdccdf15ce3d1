/*
 * Plans the crowd's moves from hashes of a seed, a slot and a purpose number, so an actor's choice
 * depends only on those numbers. PickChoreography gives each actor a kind, animation, speed, phase
 * and timing. PairCrowdGuests joins nearby guests on the same level into pairs and trios; its
 * group ids feed HashCrowdVariation and CountCrowdGroups. SpreadBeatPhases pushes apart the beat
 * offsets of close neighbours. PickCrowdMembers picks two to four shout cues from steps already
 * planned, so it runs after PickChoreography, with index i of every span naming the same actor.
 */
#include "club/crowd_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "club/crowd_hash.h"

namespace club {

namespace {

// Two actors stand on the same level when their heights differ by less than
// this (metres).
constexpr float kSameLevel = 1.4f;
constexpr float kPairReachSquared = 6.7599993f;  // 2.6 m
constexpr float kTrioReachSquared = 5.76f;       // 2.4 m
constexpr float kSpreadReachSquared = 6.25f;     // 2.5 m
constexpr float kCueSpacingSquared = 2.25f;      // 1.5 m
constexpr float kTrioChance = 0.6f;
// Each round of SpreadBeatPhases raises the salt by 97; the loop ends after the round whose salt
// is 24735.
constexpr uint32_t kSpreadSaltStep = 97;
constexpr uint32_t kSpreadLastSalt = 24832;  // the 256th round's salt + step
// One cycle of the shout animation at speed 1, in ms.
constexpr double kShoutCycleMs = 1933.0;
// PickCrowdMembers cues only moves at least this long, and keeps a cue only when it begins at
// least kCueTail ms before its move ends.
constexpr uint32_t kLongMoveMs = 1200;
constexpr uint32_t kCueTail = 400;

// Purpose numbers of the hashes.
enum Purpose : uint32_t {
  kKindDraw = 1,
  kSpeed = 3,
  kPhase = 4,
  kTurn = 5,
  kStart = 6,
  kPause = 7,
  kMoveLength = 8,
  kPairScore = 11,
  kTrioJoin = 12,
  kVariationLength = 21,
  kVariationPick = 22,
  kVariationSpeed = 23,
  kVariationPhase = 24,
  kLeader = 25,
  kCueOrder = 41,
  kCueDelay = 42,
  kCueCount = 43,
};

// Animation per kind index, in the same order as the weights; index 3 has no animation (-1).
constexpr int32_t kKindAnims[] = {225, 221, 223, -1, 3, 9};
constexpr uint32_t kWeightsClap[] = {50, 16, 10, 12, 8, 4};
constexpr uint32_t kWeightsNoClap[] = {0, 30, 16, 30, 8, 4};
// Without riot animations, kinds 0-2 get weight 0; without clap, kind 0 does. kWeightsClap and
// kWeightsNoRiot total 100, and kWeightsNoClap totals 88.
constexpr uint32_t kWeightsNoRiot[] = {0, 0, 0, 50, 35, 15};

uint32_t Trunc(float value) { return static_cast<uint32_t>(value); }

bool SameLevel(Vec3 a, Vec3 b) { return std::fabs(a.z - b.z) < kSameLevel; }

// Walks the weights cumulatively. With kWeightsNoRiot (total 100), a unit of 0.6 gives r = 60; r
// passes kinds 0-3 and falls to 10, then stops at kind 4, whose weight 35 exceeds 10.
ChoreographyKind DrawKind(uint32_t seed, uint32_t slot, const ChoreographyFlags& flags) {
  const uint32_t* weights = !flags.riotLoaded ? kWeightsNoRiot : flags.clapReady ? kWeightsClap : kWeightsNoClap;
  const uint32_t total = std::accumulate(weights, weights + 6, 0u);
  uint32_t r = Trunc(HashUnit3(seed, slot, kKindDraw) * static_cast<float>(total));
  for (uint8_t kind = 0; kind < 6; ++kind) {
    if (weights[kind] > r) return static_cast<ChoreographyKind>(kind);
    r -= weights[kind];
  }
  return ChoreographyKind::Still;
}

}  // namespace

// Only the low 32 bits of now enter the id.
uint32_t ChoreographyPlanId(uint64_t now) {
  return LowBias32((static_cast<uint32_t>(now) * 0x9E3779B1u) ^ 0xC1A9B00Bu);
}

uint32_t ChoreographyEventSeed(uint64_t now, uint32_t planId) { return LowBias32(static_cast<uint32_t>(now) ^ planId); }

std::string_view ChoreographyKindLabel(ChoreographyKind kind) {
  switch (kind) {
    case ChoreographyKind::Clap: return "clap";
    case ChoreographyKind::ArmsUp: return "armsup";
    case ChoreographyKind::Shout: return "shout";
    case ChoreographyKind::Sway: return "sway";
    case ChoreographyKind::Still: return "still";
    case ChoreographyKind::Tired: return "tired";
  }
  return "still";
}

ChoreographyStep PickChoreography(uint32_t seed, uint32_t slot, ChoreographyFlags flags) {
  // Staff, and actors whose flags lack stoppedAfterLive, always get the still kind with no move
  // time.
  const bool moves = flags.stoppedAfterLive && !flags.staff;
  ChoreographyStep step;
  step.kind = moves ? DrawKind(seed, slot, flags) : ChoreographyKind::Still;
  step.anim = kKindAnims[static_cast<uint8_t>(step.kind)];
  const float speedUnit = HashUnit3(seed, slot, kSpeed);
  // Sway plays at speed 0.45-0.6, every other kind at 0.88-1.14.
  step.speed = step.kind == ChoreographyKind::Sway ? speedUnit * 0.15f + 0.45f : speedUnit * 0.26f + 0.88f;
  step.phase = HashUnit3(seed, slot, kPhase);
  step.turnRate = HashUnit3(seed, slot, kTurn) * 1.6f + 0.9f;
  if (!moves) {
    // A still actor starts within 0-1199 ms and pauses for 200-1399 ms.
    step.start = Trunc(HashUnit3(seed, slot, kStart) * 1200.0f);
    step.moveMs = 0;
    step.pauseMs = Trunc(HashUnit3(seed, slot, kPause) * 1200.0f) + 200;
    return step;
  }
  step.start = Trunc(HashUnit3(seed, slot, kStart) * 1500.0f);
  const uint32_t h8 = MixHash3(seed, slot, kMoveLength);
  switch (step.kind) {
    case ChoreographyKind::Shout:
      // One or two whole cycles of the shout, so it never stops mid-cry.
      step.phase = 0.0f;
      // Bit 5 of the hash picks two cycles: at speed 1.0 that gives 3866 ms, against 1933 ms for
      // one.
      step.moveMs = static_cast<uint32_t>(((h8 & 0x20u) ? 2.0 : 1.0) * kShoutCycleMs / step.speed);
      break;
    case ChoreographyKind::Still: step.moveMs = static_cast<uint32_t>(HashToRange(h8, 600, 1600)); break;
    case ChoreographyKind::Tired: step.moveMs = static_cast<uint32_t>(HashToRange(h8, 1800, 3200)); break;
    default: step.moveMs = static_cast<uint32_t>(HashToRange(h8, 2000, 4000)); break;
  }
  // Moving actors pause for 250-1799 ms.
  step.pauseMs = Trunc(HashUnit3(seed, slot, kPause) * 1550.0f) + 250;
  return step;
}

CrowdVariation HashCrowdVariation(uint32_t seed, uint32_t slot, int32_t groupId, int32_t groupIndex, int32_t groupSize,
                                  uint32_t counter) {
  // b includes the slot, so each member draws its own pick, speed and phase. A grouped actor's
  // lengthKey omits the slot, so a whole group shares one duration (2600-6499 ms). An ungrouped
  // actor keys on slot + 5000 instead.
  const uint32_t b = counter + 31u * slot;
  const uint32_t lengthKey =
      groupId >= 0 ? counter + 977u * (static_cast<uint32_t>(groupId) + 1000u) : counter + 977u * (slot + 5000u);
  CrowdVariation v;
  v.durationMs = Trunc(HashUnit3(seed, lengthKey, kVariationLength) * 3900.0f) + 2600;
  const float u = HashUnit3(seed, b, kVariationPick);
  v.speed = HashUnit3(seed, b, kVariationSpeed) * 0.32f + 0.85f;
  v.phase = HashUnit3(seed, b, kVariationPhase);
  if (groupId < 0) {
    // Alone: about 45% anim 3, 33% anim 153, 22% anim 152.
    v.anim = u < 0.45 ? 3 : u < 0.78 ? 153 : 152;
  } else {
    // One member of a group leads the talk; the lead moves on with the counter.
    const uint32_t members = static_cast<uint32_t>(std::max(groupSize, 1));
    // Adding counter rotates the lead by one member per step: for a pair whose hash is 4, index 0
    // leads at counter 0 and index 1 at counter 1. A size below 1 counts as 1.
    const uint32_t leader = (MixHash3(seed, 7u * static_cast<uint32_t>(groupId), kLeader) + counter) % members;
    if (static_cast<uint32_t>(groupIndex) == leader)
      v.anim = u < 0.88 ? 11 : 152;
    else
      v.anim = u < 0.58 ? 3 : u < 0.72 ? 11 : u < 0.86 ? 153 : 152;
  }
  if (v.anim == 152) {
    // The scratch runs one cycle and a little, never into a second.
    v.phase = 0.0f;
    // At speed 1.0, a 5000 ms variation of anim 152 is cut to 1933 + 400 = 2333 ms.
    v.durationMs = std::min(v.durationMs, static_cast<uint32_t>(kShoutCycleMs / v.speed) + 400u);
  }
  return v;
}

std::vector<int32_t> PairCrowdGuests(std::span<const Vec3> positions, std::span<const uint8_t> mask, uint32_t seed) {
  const size_t n = std::min(positions.size(), mask.size());
  // One entry per position, -1 meaning ungrouped; only the first n, where the mask also reaches,
  // can be grouped.
  std::vector<int32_t> groups(positions.size(), -1);
  struct Candidate {
    float score;
    uint32_t i, j;
  };
  std::vector<Candidate> candidates;
  for (uint32_t i = 0; i < n; ++i) {
    if (!mask[i]) continue;
    for (uint32_t j = i + 1; j < n; ++j) {
      if (!mask[j] || !SameLevel(positions[i], positions[j])) continue;
      const float d2 = core::HorizontalDistanceSquared(positions[i], positions[j]);
      if (!(d2 < kPairReachSquared)) continue;
      // The score is the distance scaled by a hashed 0.8-1.2, so equal spacings do not always pair
      // the same way; lower scores pair first.
      candidates.push_back({std::sqrt(d2) * (0.8f + 0.4f * HashUnit3(seed, 131u * i + j, kPairScore)), i, j});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    // Equal scores keep the lower first index ahead, and stable_sort keeps candidate order beyond
    // that.
    return a.score < b.score || (a.score == b.score && a.i < b.i);
  });
  std::vector<uint32_t> sizes;
  std::vector<uint32_t> lastMember;
  // Greedy: a pair is taken only when neither guest has a group yet, so each guest joins at most
  // one pair; group ids follow the order pairs were taken.
  for (const Candidate& c : candidates) {
    if (groups[c.i] >= 0 || groups[c.j] >= 0) continue;
    groups[c.i] = groups[c.j] = static_cast<int32_t>(sizes.size());
    sizes.push_back(2);
    lastMember.push_back(c.j);
  }
  const size_t pairs = sizes.size();
  // Each ungrouped guest may join the nearest pair whose midpoint lies within 2.4 m, on the level
  // of the pair's second member, with a 60% hashed chance. A pair that became a trio takes no one
  // else.
  for (uint32_t i = 0; i < n; ++i) {
    if (!mask[i] || groups[i] >= 0) continue;
    int32_t nearest = -1;
    float nearestD2 = 0.0f;
    for (size_t g = 0; g < pairs; ++g) {
      if (sizes[g] != 2 || !SameLevel(positions[lastMember[g]], positions[i])) continue;
      Vec3 centre;
      // Half of each member's x and y summed over a pair's two members is their midpoint.
      for (uint32_t k = 0; k < n; ++k) {
        if (groups[k] != static_cast<int32_t>(g)) continue;
        centre.x += positions[k].x * 0.5f;
        centre.y += positions[k].y * 0.5f;
      }
      const float d2 = core::HorizontalDistanceSquared(centre, positions[i]);
      if (d2 < kTrioReachSquared && (nearest < 0 || d2 < nearestD2)) {
        nearest = static_cast<int32_t>(g);
        nearestD2 = d2;
      }
    }
    if (nearest >= 0 && HashUnit3(seed, i, kTrioJoin) < kTrioChance) {
      groups[i] = nearest;
      sizes[static_cast<size_t>(nearest)] = 3;
    }
  }
  return groups;
}

void SpreadBeatPhases(std::span<uint32_t> offsets, std::span<const Vec3> positions, std::span<const uint8_t> mask,
                      uint32_t modulus, uint32_t gap) {
  // Nothing is spread when the modulus is 0 or narrower than two gaps.
  if (modulus == 0 || static_cast<uint64_t>(modulus) < 2ull * gap) return;
  const size_t n = std::min({offsets.size(), positions.size(), mask.size()});
  for (uint32_t salt = 0;; salt += kSpreadSaltStep) {
    bool changed = false;
    for (size_t i = 0; i < n; ++i) {
      if (!mask[i]) continue;
      for (size_t j = i + 1; j < n; ++j) {
        if (!mask[j] || !SameLevel(positions[i], positions[j])) continue;
        if (!(core::HorizontalDistanceSquared(positions[i], positions[j]) < kSpreadReachSquared)) continue;
        const int64_t apart = static_cast<int64_t>(offsets[i]) - static_cast<int64_t>(offsets[j]);
        if (std::llabs(apart) >= gap) continue;
        // Moves the later guest forward. With modulus 16 and gap 4, offsets 3 and 5 are 2 apart,
        // so in round 0 the 5 becomes (5 + 0 + 97 + 4) % 16 = 10, now 7 apart.
        offsets[j] =
            static_cast<uint32_t>((static_cast<uint64_t>(offsets[j]) + salt + kSpreadSaltStep + gap) % modulus);
        changed = true;
      }
    }
    // Rounds repeat until one changes nothing, 256 rounds at most.
    if (!changed || salt + kSpreadSaltStep == kSpreadLastSalt) return;
  }
}

bool CrowdOrderLess(uint32_t a, uint32_t b, std::span<const ChoreographyStep> steps, uint32_t seed) {
  const bool aShouts = steps[a].kind == ChoreographyKind::Shout;
  const bool bShouts = steps[b].kind == ChoreographyKind::Shout;
  // Shouters sort first; the rest follow in hashed order, with the index breaking a hash tie,
  // which keeps the ordering strict.
  if (aShouts != bShouts) return aShouts;
  const uint32_t ha = MixHash3(seed, a, kCueOrder), hb = MixHash3(seed, b, kCueOrder);
  if (ha != hb) return ha < hb;
  return a < b;
}

std::vector<ShoutCue> PickCrowdMembers(std::span<const ChoreographyStep> steps, std::span<const Vec3> positions,
                                       std::span<const uint8_t> live, std::span<const uint8_t> shoutCapable,
                                       uint32_t seed) {
  const size_t n = std::min({steps.size(), positions.size(), live.size(), shoutCapable.size()});
  std::vector<uint32_t> candidates;
  for (uint32_t i = 0; i < n; ++i) {
    const ChoreographyStep& s = steps[i];
    // Only live, shout-capable actors qualify, with a kind numbered no higher than Sway and a move
    // of at least 1200 ms.
    if (live[i] && shoutCapable[i] && static_cast<uint8_t>(s.kind) <= static_cast<uint8_t>(ChoreographyKind::Sway) &&
        s.moveMs >= kLongMoveMs)
      candidates.push_back(i);
  }
  std::sort(candidates.begin(), candidates.end(),
            [&](uint32_t a, uint32_t b) { return CrowdOrderLess(a, b, steps, seed); });
  // Two to four cues.
  const size_t want = MixHash3(seed, 0, kCueCount) % 3 + 2;
  std::vector<ShoutCue> cues;
  for (uint32_t i : candidates) {
    if (cues.size() >= want) break;
    // A candidate within 1.5 m of an earlier cue on the same level is skipped.
    const bool crowded = std::any_of(cues.begin(), cues.end(), [&](const ShoutCue& c) {
      return core::HorizontalDistanceSquared(positions[c.actor], positions[i]) < kCueSpacingSquared &&
             SameLevel(positions[c.actor], positions[i]);
    });
    if (crowded) continue;
    const float r = HashUnit3(seed, i, kCueDelay);
    const uint64_t start = steps[i].start;
    // The first cue comes 300-899 ms after its step starts. Later ones come at least 250 ms after
    // their own start and 600-1399 ms after the previous cue. Example: start 500 and r = 0.5 give
    // a first delay of 1100.
    const uint64_t delay = cues.empty()
                               ? start + 300 + Trunc(r * 600.0f)
                               : std::max(start + 250, uint64_t{cues.back().delayMs} + 600 + Trunc(r * 800.0f));
    // With start 500 and moveMs 2000, a delay of 1100 ends its tail at 1500, within 2500, and is
    // kept. A late cue is dropped, and the loop tries the next candidate.
    if (delay + kCueTail <= start + steps[i].moveMs) cues.push_back({i, static_cast<uint32_t>(delay)});
  }
  return cues;
}

GroupCensus CountCrowdGroups(std::span<const int32_t> groups) {
  GroupCensus census;
  census.places.resize(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) {
    if (groups[i] < 0) continue;
    int32_t before = 0, size = 0;
    for (size_t j = 0; j < groups.size(); ++j) {
      if (groups[j] != groups[i]) continue;
      ++size;
      if (j < i) ++before;
    }
    census.places[i] = {before, size};
    // Each group is counted once, at its first member; any size other than 3 counts as a pair.
    if (before == 0) ++(size == 3 ? census.trios : census.pairs);
  }
  return census;
}

}  // namespace club
