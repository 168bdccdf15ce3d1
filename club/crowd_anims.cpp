/*
 * Drives the game's animation blending on the club's peds: each change calls the game's blend and
 * then writes the association's flags, blend delta, speed or time directly. SetGuestDance picks
 * the animation and its group, uses StopDanceAnims to fade the old dance out when moving to idle
 * or tired, and starts the new one through BlendRepeating. The other helpers go through
 * WalkAssociations, which follows each association's link from the clump's first association and
 * hands each one to a lambda. ReadAnimTimeSafe checks that the hierarchy's memory is readable
 * before it trusts the length stored there.
 */
#include "club/crowd_anims.h"

#include <algorithm>
#include <cmath>

#include "club/state.h"
#include "game/binding.h"
#include "game/functions.h"

namespace club {

namespace {

// With this cap a walk ends after at most 32 steps, even if the list were to come back on itself.
constexpr int32_t kMaxAssociationWalk = 32;
constexpr float kDanceBlendSpeed = 4.0f;
constexpr float kKnockDownBlendSpeed = 8.0f;
// StopDanceAnims only lowers a delta that is above this value, so an association that is already
// fading faster keeps its faster fade.
constexpr float kStopBlendDelta = -4.0f;
constexpr float kLastPhase = 0.999f;

// Association flags: 0x01 running, 0x02 repeating, 0x20 moves the ped; only
// an association with 0x10 is faded out by the dance stop.
constexpr uint16_t kDanceFlagsCleared = 0x20;
constexpr uint16_t kDanceFlagsSet = 0x03;
// 0xFFDD clears 0x02 and 0x20 and keeps every other bit; for example, flags 0x33 become 0x11, and
// setting 0x01 leaves 0x11, running once in place.
constexpr uint16_t kKnockDownFlagsKept = 0xFFDD;
constexpr uint16_t kKnockDownFlagsSet = 0x01;
constexpr uint16_t kFlagFadeable = 0x10;

bool IsRiotAnim(int32_t anim) { return anim >= 219 && anim <= 225; }
bool IsStripAnim(int32_t anim) { return anim >= 226 && anim <= 232; }

game::RwObjectHeader* ClumpOf(CPed* ped) { return ped ? ped->entity.rwObject.get() : nullptr; }

CAnimBlendAssociation* NextAssociation(const CAnimBlendAssociation* association) {
  // The link holds the next association's address plus kAnimLinkOffset, so subtracting the offset
  // gives the association itself; a zero link ends the list.
  return association->link
             ? reinterpret_cast<CAnimBlendAssociation*>(static_cast<uintptr_t>(association->link - kAnimLinkOffset))
             : nullptr;
}

// Calls visit on each of the first 32 associations of the ped's clump until
// it answers true; the association it stopped at, or null.
template <class Visit>
CAnimBlendAssociation* WalkAssociations(CPed* ped, Visit visit) {
  game::RwObjectHeader* clump = ClumpOf(ped);
  if (!clump) return nullptr;
  CAnimBlendAssociation* association = game::anim::FirstAssociation(clump);
  for (int32_t i = 0; association && i < kMaxAssociationWalk; ++i, association = NextAssociation(association))
    if (visit(*association)) return association;
  return nullptr;
}

bool IsDanceLike(const CAnimBlendAssociation& a) {
  if (a.groupId == kAnimGroupRiot) return true;
  if (a.groupId == kAnimGroupStrip && a.animId >= 227 && a.animId != 230) return true;
  return a.animId == 11 || a.animId == 152 || a.animId == 153;
}

}  // namespace

void SetGuestDance(ActorRecord& record, CPed* ped, int32_t anim, float speed, float phase) {
  game::RwObjectHeader* clump = ClumpOf(ped);
  if (!clump) return;
  // The fallback applies only when -1 meets a record dance of 227 or none; -1 with dance 231 plays
  // 231. The clap (225) needs both RiotAnimsLoaded and MalibuClapReady, while the other riot
  // animations need only the first.
  if (anim == -1 && (record.danceAnim == 227 || record.danceAnim == 0)) {
    anim = kAnimFallbackDance;
  } else {
    if (anim == -1) anim = record.danceAnim;
    if (IsRiotAnim(anim) && (!Club().RiotAnimsLoaded || (anim == kAnimClap && !Club().MalibuClapReady)))
      anim = kAnimStandIdle;
  }

  // This is compared before any blend; leaving tired for a dance blends standing idle in first,
  // and moving to idle or tired fades out every dance-like animation (keep -1).
  const bool changed = anim != record.currentAnim;
  if (changed) {
    if (anim == kAnimStandIdle || anim == kAnimTired)
      StopDanceAnims(ped, -1);
    else if (record.currentAnim == kAnimTired)
      game::anim::Blend(clump, kAnimGroupStandard, kAnimStandIdle, kDanceBlendSpeed);
  }

  const int32_t group = IsRiotAnim(anim) ? kAnimGroupRiot : IsStripAnim(anim) ? kAnimGroupStrip : kAnimGroupStandard;
  // The blend runs on every call, not only on a change; speed and start time are written only when
  // the animation changed, so repeated calls do not reset them.
  CAnimBlendAssociation* association = BlendRepeating(ped, group, anim, kDanceBlendSpeed);
  if (!association) return;
  if (changed) {
    association->speed = speed;
    // The strip dances keep whatever time the game's blend gave them.
    if (!IsStripAnim(anim)) {
      const float length = ReadAnimTimeSafe(association);
      // The phase is clamped before it is scaled, so a start stays inside the
      // animation whatever its length. Not a number starts at the beginning.
      if (length != 0.0f) association->currentTime = length * (phase > 0.0f ? std::min(phase, kLastPhase) : 0.0f);
    }
  }
  record.currentAnim = anim;
}

CAnimBlendAssociation* BlendRepeating(CPed* ped, int32_t group, int32_t anim, float blendSpeed) {
  game::RwObjectHeader* clump = ClumpOf(ped);
  if (!clump) return nullptr;
  CAnimBlendAssociation* association = game::anim::Blend(clump, group, anim, blendSpeed);
  if (association)
    association->flags = static_cast<uint16_t>((association->flags & ~kDanceFlagsCleared) | kDanceFlagsSet);
  return association;
}

void StopDanceAnims(CPed* ped, int32_t keep) {
  WalkAssociations(ped, [keep](CAnimBlendAssociation& a) {
    // The keep test compares only the animation id, whatever its group, and associations without
    // 0x10 are never touched.
    if (IsDanceLike(a) && a.animId != keep && (a.flags & kFlagFadeable) && a.blendDelta > kStopBlendDelta)
      a.blendDelta = kStopBlendDelta;
    return false;
  });
}

void FadeOutStripAnims(CPed* ped, float blendDelta) {
  WalkAssociations(ped, [blendDelta](CAnimBlendAssociation& a) {
    // The delta is overwritten on every strip association, including one that is already fading
    // faster or is being blended in.
    if (a.groupId == kAnimGroupStrip) a.blendDelta = blendDelta;
    return false;
  });
}

float StrongestStripBlend(CPed* ped) {
  float strongest = 0.0f;
  WalkAssociations(ped, [&strongest](const CAnimBlendAssociation& a) {
    // Because the search starts at 0, strip associations with negative blend amounts also give 0.
    if (a.groupId == kAnimGroupStrip) strongest = std::max(strongest, a.blendAmount);
    return false;
  });
  return strongest;
}

CAnimBlendAssociation* FindStripAssociation(CPed* ped) {
  // Answers the first match among the first 32 associations, even if a later one would also match.
  return WalkAssociations(
      ped, [](const CAnimBlendAssociation& a) { return a.groupId == kAnimGroupStrip && a.animId == 226; });
}

float ReadAnimTimeSafe(const CAnimBlendAssociation* association) {
  if (!association || !association->hierarchy) return 0.0f;
  const CAnimBlendHierarchy* hierarchy = association->hierarchy.get();
  // The hierarchy pointer is never dereferenced without this check; an unreadable one gives 0,
  // like a missing one.
  if (!game::IsReadableMemory(hierarchy, sizeof(CAnimBlendHierarchy))) return 0.0f;
  const float length = hierarchy->totalLength;
  // Both bounds are exclusive: a length of exactly 60 or 0.05 gives 0, and so do NaN and infinity.
  return std::isfinite(length) && length > 0.05f && length < 60.0f ? length : 0.0f;
}

void PlayKnockDown(CPed* ped) {
  game::RwObjectHeader* clump = ClumpOf(ped);
  if (!clump) return;
  if (CAnimBlendAssociation* association =
          game::anim::Blend(clump, kAnimGroupStandard, kAnimKnockDown, kKnockDownBlendSpeed))
    association->flags = static_cast<uint16_t>((association->flags & kKnockDownFlagsKept) | kKnockDownFlagsSet);
  // The dying state and the still move state are set even when the blend gives no association.
  ped->pedState = kPedStateDie;
  ped->moveState = kPedMoveStateStill;
}

}  // namespace club
