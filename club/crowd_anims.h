#pragma once
// Starting, stopping and fading the game's animations on the club's peds.
// Groups: 0 the game's standard ped animations, 27 the "riot" block, 28 the
// "strip" block (the dances, 226..232). Every walk of a clump's animation
// list stops after 32 entries. A null ped, clump, association or hierarchy
// makes these do nothing or answer 0.
#include <cstdint>

#include "club/records.h"
#include "game/entity.h"

namespace club {

constexpr int32_t kAnimGroupStandard = 0;
constexpr int32_t kAnimGroupRiot = 27;
constexpr int32_t kAnimGroupStrip = 28;

constexpr int32_t kAnimStandIdle = 3;
constexpr int32_t kAnimTired = 9;
constexpr int32_t kAnimKnockDown = 13;
constexpr int32_t kAnimClap = 225;
// The dance a guest asked for its own plays when it has none, or has 227,
// which is kept for the one guest the layout leaves room for.
constexpr int32_t kAnimFallbackDance = 228;

// Starts the animation on a guest or keeps it playing: -1 asks for the
// record's own dance (228 in place of 227 or none); a "riot" animation that
// is not ready falls back to standing idle. A new animation gets the speed
// and, outside the dances, starts at the phase (0..0.999 of its length).
// When the game's blend gives no association the record's current
// animation stays, so the next call tries again.
void SetGuestDance(ActorRecord& record, CPed* ped, int32_t anim, float speed, float phase);

// Blends the animation onto the ped's clump at the blend speed and makes
// the association the game answers run and repeat in place (flags 0x01 and
// 0x02 set, 0x20 cleared). The association, or null (also for a ped
// without clump).
CAnimBlendAssociation* BlendRepeating(CPed* ped, int32_t group, int32_t anim, float blendSpeed);

// Fades out (blend delta -4) the dance-like animations other than keep
// (-1: none kept): the "riot" block, the "strip" dances from 227 except
// 230, and the standard chat, scratch and look.
void StopDanceAnims(CPed* ped, int32_t keep);

// Fades every "strip" animation out: quickly (blend delta -12) unless the
// caller gives another negative delta.
void FadeOutStripAnims(CPed* ped, float blendDelta = -12.0f);

// The largest blend amount among the ped's "strip" animations; 0 for none.
float StrongestStripBlend(CPed* ped);

// The ped's "strip" animation 226, or null.
CAnimBlendAssociation* FindStripAssociation(CPed* ped);

// The association's animation length in seconds when its hierarchy is
// readable and the length is finite and between 0.05 and 60; else 0.
float ReadAnimTimeSafe(const CAnimBlendAssociation* association);

// Knocks the ped down: the standard fall, played once in place, and the
// dying state.
void PlayKnockDown(CPed* ped);

}  // namespace club
