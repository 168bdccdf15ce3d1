/*
 * Runs one frame of a dancing guest's step-aside as a small state machine kept in its ActorRecord.
 * A guest is either walking to a chosen target, settling while it turns towards the player,
 * waiting for its return check, or being watched for a bump. A bump held long enough picks the
 * first candidate from BuildStepAsidePath that passes the floor, line-of-sight and neighbour
 * checks. It tries the model's first distance before the fixed second one. A guest that has
 * stepped aside walks back to its spot once the player no longer stands on that spot at its return
 * check.
 */
#include "club/step_aside_guest.h"

#include <cmath>
#include <vector>

#include "club/club_path_follow.h"
#include "club/club_ped.h"
#include "club/club_step_aside.h"
#include "club/club_walk.h"
#include "club/crowd_anims.h"
#include "club/ped_memory.h"
#include "club/state.h"
#include "core/log.h"
#include "game/functions.h"

namespace club {

namespace {

// Bump time is summed from frameMs over consecutive bumping frames; with 100 ms frames, the third
// such frame reaches it.
constexpr uint32_t kBumpMsToStep = 300;
// Counted from stepStartAt: after this the guest stops where it is and is treated as arrived.
constexpr uint64_t kStepTimeLimitMs = 2600;
constexpr uint64_t kStepOrderEveryMs = 500;
// After a bump finds no spot, nextBumpAt holds off new tries for this long, while bumpMs keeps
// counting.
constexpr uint64_t kRetryAfterNoSpotMs = 1500;
// While the player stands on the guest's home, the return check is put off by this much each time.
constexpr uint64_t kReturnCheckAgainMs = 4000;
constexpr float kStepAsideSecondDistance = 0.5f;
// Bits the club turns off while a guest walks aside and back on once it
// stands there (flags150), and one it keeps off on its peds (flags14E).
constexpr uint8_t kSteppingClearedFlag150 = 0x01;
constexpr uint8_t kClearedFlag14E = 0x02;

ClubPedOrder StepOrder(Vec3 target) { return ClubPedOrder{target, 24, 0.15f, 2}; }

// Where another actor stands for the spot check.
StepAsideNeighbour NeighbourOf(const ActorRecord& other, const game::PoolView* pool) {
  // A removed record, or one the pool no longer resolves to a ped, counts at its home.
  const CPed* ped = other.removed ? nullptr : RecordPed(other, pool);
  // The third field is true only for a neighbour dancing anim 227 that has not stepped aside.
  return {ped ? PedPosition(ped) : other.home, other.home, other.danceAnim == 227 && !other.steppedAside};
}

}  // namespace

bool IsSafeStepAsideSpot(const ActorRecord& record, Vec3 pedPosition, Vec3 candidate, const game::PoolView* pool) {
  if (!IsStepAsideSpotOnFloor(ClubFloor(), record.home, pedPosition, candidate)) return false;
  // Both ends of the sight line sit 0.2 m above the guest's position, so the ray runs level.
  const float eye = pedPosition.z + 0.2f;
  if (!game::IsLineOfSightClear({pedPosition.x, pedPosition.y, eye}, {candidate.x, candidate.y, eye},
                                game::LineOfSightFlags{}))
    return false;
  // The record is skipped by address, so it must be the element inside ClubActors itself; a copy
  // would be checked against its own entry.
  std::vector<StepAsideNeighbour> others;
  others.reserve(Club().ClubActors.size());
  for (const ActorRecord& other : Club().ClubActors)
    if (&other != &record) others.push_back(NeighbourOf(other, pool));
  return IsStepAsideSpotClearOfOthers(pedPosition, candidate, others);
}

bool StepAsideGuest(ActorRecord& record, CPed* ped, CPed* player, bool playerPushing, uint32_t frameMs, uint64_t now,
                    const game::PoolView* pool) {
  if (record.dj || record.bartender || record.security || record.door || record.danceAnim == 0) return false;
  const Vec3 position = PedPosition(ped);
  const Vec3 playerPosition = PedPosition(player);

  if (record.steppingAside) {
    // 0.04 is 0.2 m squared, measured on the ground plane only, so height differences never stop
    // arrival.
    const bool arrived = core::HorizontalDistanceSquared(position, record.stepTarget) < 0.04f;
    if (!arrived && now <= record.stepStartAt + kStepTimeLimitMs) {
      // nextOrderAt is 0 at the start of a step, so the first walking frame re-sends the order at
      // once; after that it is sent every 500 ms.
      if (now >= record.nextOrderAt) {
        record.nextOrderAt = now + kStepOrderEveryMs;
        OrderPed(ped, StepOrder(record.stepTarget));
      }
      return true;
    }
    // Reached on arrival or when the time limit runs out; either way the guest is stopped and its
    // ped flags are restored.
    MakePedIdle(ped);
    ped->flags150 |= kSteppingClearedFlag150;
    ped->flags14E &= static_cast<uint8_t>(~kClearedFlag14E);
    record.steppingAside = 0;
    record.steppedAside = 1;
    // Both times depend on stepCount and model, so repeated steps by the same guest can settle and
    // wait for different lengths.
    record.settleUntil = now + StepAsideSettleMs(record.stepCount, record.model);
    record.returnCheckAt = now + StepAsideReturnCheckMs(record.stepCount, record.model);
    const float moved = std::sqrt(core::HorizontalDistanceSquared(position, record.stepStart));
    core::LogLine("Club guest stepped aside: model=%d moved=%f m%s", static_cast<int>(record.model),
                  static_cast<double>(moved), arrived ? "" : " (time limit)");
    return true;
  }

  // While settling, the guest turns a frame's step towards the player and returns false, so its
  // other upkeep still runs.
  if (now < record.settleUntil) {
    SetPedHeading(ped, TurnTowardsPlayer(ped->rotationCur, position, playerPosition, GameFrameStep()));
    record.refacePending = 1;
    return false;
  }

  // 1.69 is 1.3 m squared: a player within 1.3 m of home on the ground and within 1.4 m in height
  // blocks the return.
  if (record.steppedAside && now >= record.returnCheckAt) {
    if (core::HorizontalDistanceSquared(playerPosition, record.home) < 1.69f &&
        std::fabs(playerPosition.z - record.home.z) < 1.4f) {
      record.returnCheckAt = now + kReturnCheckAgainMs;
      return false;
    }
    // Dance anims are stopped and currentAnim is cleared before ReturnActorToSpot, so the dance
    // starts again from scratch.
    record.steppedAside = 0;
    FadeOutStripAnims(ped);
    StopDanceAnims(ped, -1);
    record.currentAnim = -1;
    ReturnActorToSpot(record);
    return true;
  }

  // Any frame without a bump resets bumpMs, so only a continuous bump leads to a step.
  if (!IsPlayerBumpingGuest(playerPosition, player->rotationCur, position, playerPushing)) {
    record.bumpMs = 0;
    return false;
  }
  record.bumpMs += frameMs;
  if (record.bumpMs < kBumpMsToStep || now < record.nextBumpAt) return false;

  // stepCount rises before the distance is chosen, so the first step uses count 1; it rises even
  // when no spot is found.
  ++record.stepCount;
  record.bumpMs = 0;
  // Example: if the first distance is 1.0, every candidate on the 1.0 path is tried before any
  // candidate on the 0.5 m path.
  for (const float distance : {StepAsideFirstDistance(record.stepCount, record.model), kStepAsideSecondDistance}) {
    for (const Vec2 spot : BuildStepAsidePath(playerPosition.x, playerPosition.y, player->rotationCur, position.x,
                                              position.y, distance)) {
      const Vec3 candidate{spot.x, spot.y, position.z};
      if (!IsSafeStepAsideSpot(record, position, candidate, pool)) continue;
      FadeOutStripAnims(ped);
      StopDanceAnims(ped, -1);
      record.currentAnim = -1;
      MakePedIdle(ped);
      // The flags150 bit stays off until arrival or the time limit turns it back on.
      ped->flags150 &= static_cast<uint8_t>(~kSteppingClearedFlag150);
      record.stepStartAt = now;
      record.stepStart = position;
      record.steppingAside = 1;
      record.stepTarget = candidate;
      record.nextOrderAt = 0;
      OrderPed(ped, StepOrder(candidate));
      return true;
    }
  }
  record.nextBumpAt = now + kRetryAfterNoSpotMs;
  core::LogLine("Club guest bumped but no safe spot to step to: model=%d", static_cast<int>(record.model));
  return false;
}

}  // namespace club
