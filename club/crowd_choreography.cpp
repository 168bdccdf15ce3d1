/*
 * Plans and runs what the guests do while the DJ's beat is away, with Club().music and
 * Club().ClubActors shared by index. UpdateCrowdMusicState makes a plan: it picks each actor's
 * step from the plan id, spreads their start times by position, pairs the dancing guests into
 * groups and, after a live beat, picks the shout cues. RegroupPartnerlessGuests later pairs the
 * guests left alone, once the room's count has held steady. Each frame, UpdateGuestDance plays a
 * guest's step, pause or variation from the time elapsed since the plan began. When the beat
 * returns, ResumeDancingOnBeat gives every actor a hold time spread over two beats, during which
 * UpdateGuestDance keeps a started guest on its last move.
 */
#include "club/crowd_choreography.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "beat/state.h"
#include "club/chatter_schedule.h"
#include "club/chatter_table.h"
#include "club/club_ped.h"
#include "club/crowd_anims.h"
#include "club/crowd_hash.h"
#include "club/crowd_plan.h"
#include "club/state.h"
#include "core/angles.h"
#include "core/log.h"

namespace club {

namespace {

constexpr uint64_t kRegroupEveryMs = 3000;
// A regroup also needs the eligible count to stay the same for 1.5 s and at least kRegroupLeast
// guests alone.
constexpr uint64_t kRegroupSettleMs = 1500;
constexpr uint32_t kRegroupLeast = 6;
constexpr uint32_t kStoppedSpreadMs = 1500;
constexpr uint32_t kWaitingSpreadMs = 1200;
constexpr uint32_t kStartGapMs = 120;
constexpr uint32_t kReturnGapMs = 80;
// XORed into the plan id, this gives a late arrival a step drawn from a seed other than the one
// the plan's own steps used.
constexpr uint32_t kMissedPlanSalt = 0x5A5A;
constexpr size_t kLoggedDelays = 12;
// Without a live tempo the return is timed as at 128 BPM.
constexpr double kDefaultBeatMs = 468.75;
constexpr double kTempoLowest = 40.0;
constexpr double kTempoHighest = 300.0;
constexpr uint32_t kReturnPurpose = 31;

uint8_t Flag(bool value) { return value ? 1 : 0; }

bool IsStaff(const ActorRecord& r) { return r.dj || r.bartender; }

// The record's ped while it is in the world and its handle still names it.
CPed* LivePed(const ActorRecord& r, const game::PoolView* pool) { return r.removed ? nullptr : RecordPed(r, pool); }

// What a plan or a regroup sees of the cast: where each actor stands (its
// ped, or its home when the ped cannot be trusted) and which actors are
// dancing guests in the room.
struct CastView {
  std::vector<Vec3> positions;
  std::vector<uint8_t> live;  // a resolved ped, a dance, present and not busy
};

CastView ViewCast(const std::vector<ActorRecord>& actors, const game::PoolView* pool) {
  CastView view;
  view.positions.reserve(actors.size());
  view.live.reserve(actors.size());
  for (const ActorRecord& r : actors) {
    const CPed* ped = LivePed(r, pool);
    view.positions.push_back(ped ? PedPosition(ped) : r.home);
    // Every actor gets an entry, so index i always matches actor i; a position falls back to home
    // when no ped is resolved.
    view.live.push_back(Flag(ped && r.danceAnim != 0 && r.present && !r.busy));
  }
  return view;
}

// Gives each record of a new group its group (numbered from base), its
// place in it and a fresh variation; a plan also takes every other record
// out of its old group, a regroup leaves them as they are.
GroupCensus AssignGroups(std::vector<ActorRecord>& actors, const std::vector<int32_t>& groups, int32_t base,
                         bool ungroupOthers) {
  // The census holds the pair and trio counts and, for each grouped index, its place and its
  // group's size.
  GroupCensus census = CountCrowdGroups(groups);
  for (size_t i = 0; i < actors.size(); ++i) {
    ActorRecord& r = actors[i];
    // A negative entry is an actor that this pairing left out.
    if (groups[i] < 0) {
      if (!ungroupOthers) continue;
      r.groupId = -1;
      r.groupIndex = 0;
      r.groupSize = 0;
      continue;
    }
    // Example: if the highest existing group is 4 and the pairing gives groups 0 and 1, they
    // become 5 and 6.
    r.groupId = groups[i] + base;
    r.groupIndex = census.places[i].index;
    r.groupSize = census.places[i].size;
    // Zero makes the guest's next UpdateGuestDance draw a new variation at once, for its new
    // group.
    r.nextVariationAt = 0;
  }
  return census;
}

std::string Joined(const uint32_t* values, size_t count, const char* separator) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i) out += separator;
    out += std::to_string(values[i]);
  }
  return out;
}

// Turns the guest towards the middle of the others of its group, at its
// step's turn rate.
void FaceGroup(const ActorRecord& record, CPed* ped, const game::PoolView* pool) {
  if (record.groupId < 0) return;
  float sumX = 0.0f, sumY = 0.0f;
  int32_t others = 0;
  for (const ActorRecord& other : Club().ClubActors) {
    // Only live peds of the same group and the same plan count, so a group id reused by another
    // plan does not mix.
    if (&other == &record || other.groupId != record.groupId || other.planId != record.planId) continue;
    const CPed* otherPed = LivePed(other, pool);
    if (!otherPed) continue;
    const Vec3 at = PedPosition(otherPed);
    sumX += at.x;
    sumY += at.y;
    ++others;
  }
  if (others == 0) return;
  const Vec3 at = PedPosition(ped);
  const float meanX = sumX / static_cast<float>(others), meanY = sumY / static_cast<float>(others);
  // The target comes from the offset to the others' mean, with x negated, given to Atan2; the turn
  // per frame is limited by the step's turn rate.
  const float target = core::Atan2(-(meanX - at.x), meanY - at.y);
  TurnPedTowards(ped, target, record.step.turnRate, GameFrameStep());
}

}  // namespace

void RegroupPartnerlessGuests(uint64_t now, const game::PoolView* pool) {
  CrowdMusicState& music = Club().music;
  // Regrouping happens only while the music waits.
  if (!music.waiting) return;
  // A lastRegroupAt of 0 means no regroup yet, so the first one is not held back by the 3 s
  // spacing.
  if (music.lastRegroupAt != 0 && now - music.lastRegroupAt < kRegroupEveryMs) return;
  std::vector<ActorRecord>& actors = Club().ClubActors;
  const CastView cast = ViewCast(actors, pool);
  std::vector<uint8_t> partnerless(actors.size());
  uint32_t eligible = 0, alone = 0;
  for (size_t i = 0; i < actors.size(); ++i) {
    const ActorRecord& r = actors[i];
    // Staff, guests stepping aside and actors that are not live count neither as eligible nor as
    // alone.
    if (!cast.live[i] || IsStaff(r) || r.steppingAside) continue;
    ++eligible;
    partnerless[i] = Flag(r.groupId < 0);
    alone += partnerless[i];
  }
  // Guests coming and going: wait until the room has settled.
  if (eligible != music.eligibleSeen) {
    music.eligibleSeen = eligible;
    music.eligibleChangedAt = now;
    return;
  }
  if (now - music.eligibleChangedAt < kRegroupSettleMs || alone < kRegroupLeast) return;

  music.lastRegroupAt = now;
  const std::vector<int32_t> groups =
      PairCrowdGuests(cast.positions, partnerless, ChoreographyEventSeed(now, music.planId));
  int32_t highest = -1;
  // With no group at all, highest stays -1 and the new groups start at 0.
  for (const ActorRecord& r : actors) highest = std::max(highest, r.groupId);
  // New groups number above every group there is, so none merges with an old one.
  const GroupCensus census = AssignGroups(actors, groups, highest + 1, false);
  core::LogLine("Club crowd: %u guests without partners regrouped into %u pairs and %u trios", alone, census.pairs,
                census.trios);
}

void UpdateCrowdMusicState(uint64_t now, bool stoppedAfterLive, const game::PoolView* pool) {
  ClubState& club = Club();
  CrowdMusicState& music = club.music;
  // Every step's start counts from startAt, so a new plan restarts all the timing.
  music.startAt = now;
  std::fill(std::begin(music.kindCounts), std::end(music.kindCounts), 0u);
  music.shouts = 0;
  music.planId = ChoreographyPlanId(now);
  music.reaction = Flag(stoppedAfterLive);

  std::vector<ActorRecord>& actors = club.ClubActors;
  const CastView cast = ViewCast(actors, pool);
  const size_t n = actors.size();
  std::vector<uint8_t> choreo(n), shoutCapable(n);
  std::vector<ChoreographyStep> steps(n);
  std::vector<uint32_t> starts(n);
  for (size_t i = 0; i < n; ++i) {
    ActorRecord& r = actors[i];
    // Only live guests outside the staff are paired; a shout cue needs such a guest with a model
    // that can shout.
    choreo[i] = Flag(cast.live[i] && !IsStaff(r));
    shoutCapable[i] = Flag(choreo[i] && ModelCanShout(r.model));
    // The staff still get a step, with their staff flag passed to the pick.
    const ChoreographyFlags flags{Flag(stoppedAfterLive), club.MalibuClapReady, club.RiotAnimsLoaded, Flag(IsStaff(r))};
    steps[i] = PickChoreography(music.planId, static_cast<uint32_t>(i), flags);
    starts[i] = steps[i].start;
    r.planId = music.planId;
    r.variationCount = 0;
    r.nextVariationAt = 0;
    r.holdUntil = 0;
    // The counts cover every live actor, staff included, under the kind of its step.
    if (cast.live[i]) ++music.kindCounts[static_cast<uint8_t>(steps[i].kind)];
  }
  // The window is 1500 ms when the beat stopped after being live and 1200 ms while waiting, with
  // kStartGapMs as the gap.
  SpreadBeatPhases(starts, cast.positions, cast.live, stoppedAfterLive ? kStoppedSpreadMs : kWaitingSpreadMs,
                   kStartGapMs);
  for (size_t i = 0; i < n; ++i) {
    steps[i].start = starts[i];
    actors[i].step = steps[i];
  }

  const std::vector<int32_t> groups = PairCrowdGuests(cast.positions, choreo, music.planId);
  // Base 0 with ungroupOthers set means the plan replaces all groups; actors the pairing left out
  // lose their old group.
  const GroupCensus census = AssignGroups(actors, groups, 0, true);
  music.shoutCues.clear();
  // Shout cues exist only when the beat stopped after being live; otherwise the list stays empty.
  if (stoppedAfterLive)
    music.shoutCues = PickCrowdMembers(steps, cast.positions, cast.live, shoutCapable, music.planId);
  music.shoutCursor = 0;

  std::vector<uint32_t> delays;
  // Only the first 12 live actors' start delays go into the log line.
  for (size_t i = 0; i < n && delays.size() < kLoggedDelays; ++i)
    if (cast.live[i]) delays.push_back(steps[i].start);
  core::LogLine(
      "Club crowd: music %s seed=%u riot=%d clap=%d clap/armsup/shout/sway/still/tired=%s pairs=%u trios=%u "
      "shout_cues=%u delays_ms=%s",
      stoppedAfterLive ? "stopped after live DJ beat" : "waiting (DJ mode on, no beat yet)", music.planId,
      club.RiotAnimsLoaded ? 1 : 0, club.MalibuClapReady ? 1 : 0, Joined(music.kindCounts, 6, "/").c_str(),
      census.pairs, census.trios, static_cast<unsigned>(music.shoutCues.size()),
      Joined(delays.data(), delays.size(), ",").c_str());
}

void ResumeDancingOnBeat(uint64_t now) {
  CrowdMusicState& music = Club().music;
  music.resumeAt = now;
  music.shoutCues.clear();
  music.shoutCursor = 0;

  const beat::BeatState& b = beat::Beat();
  const double bpm = b.djClock.State().bpm;
  // Example: 120 BPM gives 500 ms a beat; 30 BPM, or no live clock, gives 468.75 ms. The window is
  // clamped to 200..1500 ms, the values at 300 and 40 BPM.
  const bool tempo = b.DjMode && b.DjClockLive && bpm >= kTempoLowest && bpm <= kTempoHighest;
  const double beatMs = tempo ? 60000.0 / bpm : kDefaultBeatMs;
  const double window = std::clamp(beatMs, 200.0, 1500.0);

  std::vector<ActorRecord>& actors = Club().ClubActors;
  const size_t n = actors.size();
  const uint32_t seed = ChoreographyEventSeed(now, music.planId);
  std::vector<uint32_t> offsets(n);
  std::vector<Vec3> positions(n);
  std::vector<uint8_t> started(n);
  uint32_t returning = 0;
  for (size_t i = 0; i < n; ++i) {
    const ActorRecord& r = actors[i];
    // The hash is scaled by twice the window; for example, 0.25 with a 500 ms window gives a 250
    // ms offset.
    offsets[i] = static_cast<uint32_t>(HashUnit3(seed, static_cast<uint32_t>(i), kReturnPurpose) * 2.0 * window);
    positions[i] = r.ped && !r.removed ? PedPosition(r.ped) : r.home;
    started[i] = r.choreoStarted;
    returning += r.choreoStarted;
  }
  // Only the guests that had started their choreography are spread; the others keep their hashed
  // offsets.
  SpreadBeatPhases(offsets, positions, started, static_cast<uint32_t>(2.0 * window), kReturnGapMs);
  // Every actor gets a hold time, but UpdateGuestDance holds only those with choreoStarted set.
  for (size_t i = 0; i < n; ++i) actors[i].holdUntil = now + offsets[i];
  core::LogLine("Club crowd: DJ beat back, %u guests return to dancing within 2 beats (%u ms/beat)", returning,
                static_cast<unsigned>(beatMs));
}

bool UpdateGuestDance(ActorRecord& record, uint32_t index, CPed* ped, uint64_t now, const game::PoolView* pool) {
  const CrowdMusicState& music = Club().music;
  if (!music.waiting) {
    // Back on the beat: hold the last move until this guest's turn to dance.
    if (!record.choreoStarted || now >= record.holdUntil) return false;
    // SetGuestDance with the current animation sees no change, so the move keeps its speed and
    // time; with currentAnim -1 the guest is held without a new call.
    if (record.currentAnim >= 0) SetGuestDance(record, ped, record.currentAnim, 1.0f, 0.0f);
    return true;
  }

  // Cast to 32 bits, this stays exact for about 49 days after startAt.
  const auto elapsed = static_cast<uint32_t>(now - music.startAt);
  if (record.planId != music.planId) {
    // Arrived after the plan was made: it stands still from now on.
    const ChoreographyFlags flags{0, 1, 1, Flag(IsStaff(record))};
    record.step = PickChoreography(music.planId ^ kMissedPlanSalt, index, flags);
    record.planId = music.planId;
    record.variationCount = 0;
    record.nextVariationAt = 0;
    record.groupId = -1;
    record.groupIndex = 0;
    record.groupSize = 0;
    // Shifting the start by elapsed counts it from now: elapsed 5000 and start 300 give 5300, 300
    // ms after this frame.
    record.step.start += elapsed;
  }
  const ChoreographyStep& step = record.step;
  // Before its start the guest is left to its own dance.
  if (elapsed < step.start) return false;
  if (!record.choreoStarted) {
    record.choreoStarted = 1;
    // -1 makes the first SetGuestDance see a change, so the step's speed and phase take effect.
    record.currentAnim = -1;
  }
  // Phase 1 plays the step and returns without turning the guest; phase 2 holds tired or idle; any
  // other value plays a variation, drawn again once its duration has passed.
  switch (ShoutTimingPhase(step, elapsed)) {
    case 1: SetGuestDance(record, ped, step.anim, step.speed, step.phase); return true;
    case 2:
      SetGuestDance(record, ped, step.kind == ChoreographyKind::Tired ? kAnimTired : kAnimStandIdle, 1.0f, 0.0f);
      break;
    default:
      if (now >= record.nextVariationAt) {
        // The draw depends on the plan, the index, the group and its size, and a counter that
        // grows with each draw.
        record.variation = HashCrowdVariation(music.planId, index, record.groupId, record.groupIndex, record.groupSize,
                                              record.variationCount);
        ++record.variationCount;
        record.nextVariationAt = now + record.variation.durationMs;
      }
      SetGuestDance(record, ped, record.variation.anim, record.variation.speed, record.variation.phase);
      break;
  }
  // Reached only from phase 2 and the variations.
  FaceGroup(record, ped, pool);
  return true;
}

}  // namespace club
