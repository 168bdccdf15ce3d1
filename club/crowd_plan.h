#pragma once
// The choreography's planning: what each guest does while the beat is away,
// who stands together, how start times are spread so that neighbours do not
// move in unison, and who shouts when. Plain functions over plain arrays
// (one entry per actor, in the order of the club's cast). Every choice is a
// hash of (seed, actor index, purpose number), so a plan depends only on its
// seed and its inputs, never on the order in which actors are visited.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "club/club_vec.h"
#include "club/records.h"

namespace club {

// The seed of a plan made at now (ms).
uint32_t ChoreographyPlanId(uint64_t now);
// The seed of a regroup or of the return to dancing at now within a plan.
uint32_t ChoreographyEventSeed(uint64_t now, uint32_t planId);

// "clap", "armsup", "shout", "sway", "still", "tired".
std::string_view ChoreographyKindLabel(ChoreographyKind kind);

struct ChoreographyFlags {
  uint8_t stoppedAfterLive = 0;  // the beat was live before it stopped
  uint8_t clapReady = 0;         // the "riot" clap has the expected length
  uint8_t riotLoaded = 0;        // the "riot" block is in memory
  uint8_t staff = 0;             // the DJ or the bartender: stays still
};

// One actor's step: staff, and every guest of a plan made without a live
// beat before it, stand still after a short start and a short pause.
ChoreographyStep PickChoreography(uint32_t seed, uint32_t slot, ChoreographyFlags flags);

// The idle variation number `counter` of an actor (slot) in a group (-1:
// none) of groupSize, at groupIndex within it.
CrowdVariation HashCrowdVariation(uint32_t seed, uint32_t slot, int32_t groupId, int32_t groupIndex, int32_t groupSize,
                                  uint32_t counter);

// Pairs of masked actors standing close, then trios where a third stands
// near a pair: one group number per actor (-1: none), counted from 0.
std::vector<int32_t> PairCrowdGuests(std::span<const Vec3> positions, std::span<const uint8_t> mask, uint32_t seed);

// Moves the offsets (0..modulus-1) of masked neighbours at most 2.5 m apart
// on the same level until no two of them lie within gap of each other, or
// 256 rounds have passed. Nothing changes when modulus < 2 * gap.
void SpreadBeatPhases(std::span<uint32_t> offsets, std::span<const Vec3> positions, std::span<const uint8_t> mask,
                      uint32_t modulus, uint32_t gap);

// The order in which shout candidates are tried: shouters first, then by a
// hash of the index, then by index.
bool CrowdOrderLess(uint32_t a, uint32_t b, std::span<const ChoreographyStep> steps, uint32_t seed);

// Two to four shout cues among live, shout-capable actors with a long move,
// at least 1.5 m apart on the same level, each ending 400 ms before its
// actor's move does; in the order of their delays.
std::vector<ShoutCue> PickCrowdMembers(std::span<const ChoreographyStep> steps, std::span<const Vec3> positions,
                                       std::span<const uint8_t> live, std::span<const uint8_t> shoutCapable,
                                       uint32_t seed);

// Where each actor stands in its group: its index among the members before
// it and the group's size (both 0 outside a group); and the pairs and trios,
// each counted once.
struct GroupPlace {
  int32_t index = 0;
  int32_t size = 0;
};
struct GroupCensus {
  std::vector<GroupPlace> places;
  uint32_t pairs = 0;
  uint32_t trios = 0;
};
GroupCensus CountCrowdGroups(std::span<const int32_t> groups);

}  // namespace club
