/*
 * Handles fights in the club. Hooks on pad reads and melee fire block the player's input while the
 * club GUI holds it. A damage hook applies hits on club actors itself and sends club actors' hits
 * on the player to the private server instead of the game. UpdateClubActor runs each actor's
 * states: startled, responding, returning and back at its spot. ForwardClubHit spaces forwarded
 * hits by the shared LastForwardedHitTime. A player's hit sets Club().LastPlayerHitTime, which
 * keeps responders and startled guests from calming down; ClearClubHitAndDoorBreak resets it. The
 * DJ is pinned at home on every update, and the damage hook leaves its health unchanged.
 */
#include "club/club_security.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>

#include "club/actor_lookup.h"
#include "club/club_events.h"
#include "club/club_ped.h"
#include "club/club_security_game.h"
#include "club/club_walk.h"
#include "club/crowd_anims.h"
#include "club/local_player.h"
#include "club/ped_memory.h"
#include "club/state.h"
#include "core/angles.h"
#include "core/log.h"
#include "game/functions.h"
#include "game/pool.h"
#include "net/session_channel.h"
#include "platform/clock.h"
#include "platform/input.h"

namespace club {

namespace {

constexpr int kLeftButton = 0x01;
constexpr int kRightButton = 0x02;

constexpr uint64_t kForwardGapMs = 650;
constexpr int32_t kForwardMin = 1;
constexpr int32_t kForwardMax = 12;
constexpr float kMaxDamage = 10000.0f;
constexpr uint64_t kHitReactionMs = 600;
constexpr int32_t kHitAnim = 29;
constexpr float kHitBlend = 8.0f;
constexpr float kMeleeHit = 6.0f;
constexpr float kMeleeReachSquared = 4.0f;
constexpr float kMeleeHeight = 1.4f;

constexpr uint64_t kSecurityCalmMs = 45000;
constexpr uint64_t kVictimCalmMs = 12000;
constexpr uint64_t kStartledMs = 5000;
constexpr uint64_t kAfterHitMs = 12000;
constexpr float kResponseRangeSquared = 484.0f;
constexpr float kEscortReachSquared = 1.8225f;
constexpr uint64_t kAttackOrderEveryMs = 1000;
constexpr int32_t kPedStateFleeA = 8;
constexpr int32_t kPedStateFleeB = 9;
constexpr float kDjHomeSquared = 0.0001f;
constexpr float kDjHomeHeight = 0.01f;

// The security state lives inside the shared club state.
ClubSecurityState& Security() { return Club().security; }

std::optional<game::PoolView> PedPool() { return game::ReadPedPool(); }

// Only pad 0 is ever locked; any other pad passes through.
bool IsPadZero(const CPad* pad) { return pad != nullptr && pad == game::GetPad(0); }

const ActorRecord* CityActorForVehicle(const CEntity* entity) {
  const CityVehicleActorSource source = Security().cityVehicleActor;
  // With no source registered, a vehicle counts as belonging to no actor.
  return source && entity ? source(entity) : nullptr;
}

}  // namespace

void SetCityVehicleActorSource(CityVehicleActorSource source) { Security().cityVehicleActor = source; }

// ---- the input lock

bool StepClubInputLock(ClubControlState& control, bool buttonDown, uint64_t now) {
  // A pending release clears only once the buttons are up and the release time has come, so a
  // click held past the GUI losing focus keeps input locked.
  if (control.guiReleasePending && !buttonDown && now >= control.guiReleaseAt) control.guiReleasePending = 0;
  // With guiReleaseAt at 1000 and now at 900, input is locked even with no focus and nothing
  // pending.
  return control.guiFocus || control.guiReleasePending || now < control.guiReleaseAt;
}

bool IsClubInputLocked() {
  const bool down = platform::IsKeyDown(kLeftButton) || platform::IsKeyDown(kRightButton);
  return StepClubInputLock(Club().control, down, platform::TickCount64());
}

// ---- the pad hooks

uint32_t QL_THISCALL ClubPadLockHookA(CPad* pad) {
  // Returning 0 reports nothing pressed on pad 0 while input is locked.
  if (IsPadZero(pad) && IsClubInputLocked()) return 0;
  return game::pad::QueryA(pad);
}

uint32_t QL_THISCALL ClubPadLockHookB(CPad* pad) {
  if (IsPadZero(pad) && IsClubInputLocked()) return 0;
  return game::pad::QueryB(pad);
}

uint32_t QL_THISCALL ClubWeaponLockHook(CPad* pad) {
  if (IsPadZero(pad) && IsClubInputLocked()) return 0;
  return game::pad::GetWeapon(pad);
}

uint32_t QL_THISCALL DanceFloorJumpHook(CPad* pad) {
  // On the dance floor and on foot, jump reads as not pressed. In a vehicle or off the floor, the
  // game's answer is returned.
  if (Club().PlayerOnDanceFloor && IsPadZero(pad)) {
    const CPed* player = GetLocalPlayerPed();
    if (player && !player->inVehicle) return 0;
  }
  return game::pad::JumpJustDown(pad);
}

// ---- damage

bool QL_THISCALL ClubDamageHook(CPed* victim, CEntity* attacker, uint32_t weapon, float damage, uint32_t piece,
                                uint32_t direction) {
  // Without detected private ped memory, the hit is dropped: false is returned and the game's
  // damage routine is not called.
  if (!DetectPrivatePedMemory()) return false;
  CPed* player = GetLocalPlayerPed();
  const bool byPlayer = player && attacker == &player->entity;
  if (byPlayer && IsClubInputLocked()) return false;

  // For a victim that is not a club actor, a hit on the player by a club actor, or by a vehicle
  // the source maps to an actor, is forwarded. Any other hit goes to the game unchanged.
  ActorRecord* victimRecord = FindActorByPed(victim);
  if (!victimRecord) {
    const ActorRecord* attackerRecord = FindActorByPed(reinterpret_cast<const CPed*>(attacker));
    if (!attackerRecord) attackerRecord = CityActorForVehicle(attacker);
    if (!attackerRecord || !player || victim != player)
      return game::ped::InflictDamage(victim, attacker, weapon, damage, piece, direction);
    ForwardClubHit(*attackerRecord, damage);
    return false;
  }

  float* health = GetPedHealthPtr(victim);
  // A dead victim, or damage that is NaN, infinite or not positive, changes nothing.
  if (!(*health > 0.0f) || !std::isfinite(damage) || !(damage > 0.0f)) return false;
  const uint64_t now = platform::TickCount64();
  // Damage is capped at 10000 and health floored at 0. At 100 health, 30 damage leaves 70 and
  // plays the hit animation; 150 damage leaves 0 and knocks the ped down.
  if (!victimRecord->dj) {
    *health = std::max(*health - std::min(damage, kMaxDamage), 0.0f);
    victimRecord->hitReactionUntil = now + kHitReactionMs;
    if (*health > 0.0f) {
      // The hit animation is blended only when the ped has a clump.
      if (game::RwObjectHeader* clump = victim->entity.rwObject.get())
        game::anim::Blend(clump, kAnimGroupStandard, kHitAnim, kHitBlend);
    } else {
      PlayKnockDown(victim);
    }
  }

  // A car the player has left keeps its place in the ped's vehicle field; a
  // car rolling on into a guest is nobody's hit.
  const bool byPlayersCar =
      player && player->inVehicle && player->vehicle && attacker == &player->vehicle.get()->entity;
  // The victim and every security actor not on the door respond, each only while its ped is still
  // valid.
  if (byPlayer || byPlayersCar) {
    Club().LastPlayerHitTime = now;
    if (const std::optional<game::PoolView> pool = PedPool()) {
      for (ActorRecord& record : Club().ClubActors) {
        if (!RecordPed(record, &*pool)) continue;
        if (&record == victimRecord || (record.security && !record.door)) TriggerNpcResponse(record, player);
      }
    }
  }
  // A DJ victim gets false, with its health left unchanged.
  return !victimRecord->dj;
}

bool IsInMeleeReach(Vec3 actor, float heading, Vec3 player) {
  const float dx = player.x - actor.x;
  const float dy = player.y - actor.y;
  // The reach is 2 m across (4 squared) and under 1.4 m in height.
  if (!(dx * dx + dy * dy < kMeleeReachSquared) || !(std::fabs(player.z - actor.z) < kMeleeHeight)) return false;
  // This tests the player against the facing (-sin h, cos h). At heading 0 the player must have a
  // larger y than the actor.
  return core::Cosine(heading) * dy - core::Sine(heading) * dx > 0.0f;
}

bool QL_THISCALL SafeMeleeFireHook(void* weapon, CPed* shooter, uint32_t source) {
  CPed* player = GetLocalPlayerPed();
  if (player && shooter == player && IsClubInputLocked()) return false;
  const ActorRecord* record = FindActorByPed(shooter);
  // A shooter that is not a club actor fires through the game.
  if (!record) return game::FireMelee(weapon, shooter, source);
  // A club actor's blow never reaches the game: the private server decides
  // what a hit on the player does.
  if (player && (record->state == kActorVictimResponding || record->state == kActorSecurityResponding) &&
      IsInMeleeReach(PedPosition(shooter), shooter->rotationCur, PedPosition(player)))
    ForwardClubHit(*record, kMeleeHit);
  // A club actor's melee swing is never passed to the game.
  return false;
}

// ---- forwarding and responses

std::optional<int32_t> ClubHitToForward(float damage, uint64_t now, uint64_t lastForwarded, bool escort) {
  // Nothing is forwarded during an escort.
  if (escort || !std::isfinite(damage) || !(damage > 0.0f)) return std::nullopt;
  if (now - lastForwarded < kForwardGapMs) return std::nullopt;
  // For example, 0.4 truncates to 0 and is raised to 1, 25.9 becomes 25 and is cut to 12, and 6
  // stays 6.
  const float whole = std::clamp(std::trunc(damage), static_cast<float>(kForwardMin), static_cast<float>(kForwardMax));
  return static_cast<int32_t>(whole);
}

void ForwardClubHit(const ActorRecord& attacker, float damage) {
  ClubSecurityState& security = Security();
  const uint64_t now = platform::TickCount64();
  const std::optional<int32_t> forwarded =
      ClubHitToForward(damage, now, security.LastForwardedHitTime, security.escort.active);
  if (!forwarded) return;
  ClubControlState& control = Club().control;
  // A forwarded hit cancels a requested dance and restarts the dance hold timer.
  control.danceRequested = 0;
  security.LastForwardedHitTime = now;
  control.danceHoldStart = now;
  SendClubEvent(net::kTagClubImpact, Club().impactEventFile, *forwarded);
  core::LogLine("Local club hit forwarded to private server: model=%d", static_cast<int>(attacker.model));
}

void TriggerNpcResponse(ActorRecord& record, CPed* player) {
  CPed* ped = record.ped;
  // The DJ, a missing ped or a dead ped never responds.
  if (!ped || !player || record.dj || !(*GetPedHealthPtr(ped) > 0.0f)) return;
  const uint64_t now = platform::TickCount64();
  record.busy = 1;
  FadeOutStripAnims(ped);
  record.state = record.security ? kActorSecurityResponding : kActorVictimResponding;
  // Security stays roused for 45 s and victims for 12 s, counted from now.
  record.calmAt = now + (record.security ? kSecurityCalmMs : kVictimCalmMs);
  // The old path and order time are cleared so the response starts fresh.
  record.path.clear();
  record.nextOrderAt = 0;
  MarkFighting(ped);
  ped->pedState = kPedStateIdle;
  game::PedIdleRoutine2(ped);
  SetOnPlayer(ped, player);
  core::LogLine("Club NPC response: %s model=%d", record.security ? "security intervenes" : "victim retaliates",
                static_cast<int>(record.model));
}

namespace {

bool IsEscortGuard(const ActorRecord& record) {
  const ClubEscortState& escort = Security().escort;
  const std::vector<ActorRecord>& actors = Club().ClubActors;
  // The addresses are compared, so only the record at guardIndex in the current vector counts; an
  // index out of range means no guard.
  return escort.active && escort.guardIndex < actors.size() && &actors[escort.guardIndex] == &record;
}

// The DJ stays at the decks whatever the game does to it.
void PinDj(ActorRecord& record, CPed* ped) {
  // Only states other than 0 and idle are reset.
  if (ped->pedState != 0 && ped->pedState != kPedStateIdle) MakePedIdle(ped);
  MarkAtSpot(ped);
  ZeroMoveSpeed(ped);
  const Vec3 at = PedPosition(ped);
  // The DJ is moved back only when more than 1 cm away across (0.0001 is 0.01 squared) or more
  // than 1 cm away in height.
  if (core::HorizontalDistanceSquared(at, record.home) > kDjHomeSquared ||
      std::fabs(at.z - record.home.z) > kDjHomeHeight)
    MovePedTo(ped, record.home);
  SetPedHeading(ped, record.heading);
  record.busy = 0;
  record.state = kActorAtSpot;
  record.path.clear();
}

void Respond(ActorRecord& record, CPed* ped, CPed* player, uint64_t now) {
  record.busy = 1;
  // The response ends at whichever is later, calmAt or 12 s after the player's last hit, so fresh
  // hits extend it.
  const uint64_t endAt = std::max(record.calmAt, Club().LastPlayerHitTime + kAfterHitMs);
  const float distanceSquared = player ? HorizontalDistanceSquared(ped, player) : 0.0f;
  // 484 is 22 m squared; farther away, or after the end time, the response ends.
  if (now < endAt && IsPedAlive(player) && distanceSquared <= kResponseRangeSquared) {
    const bool security = record.state == kActorSecurityResponding;
    // A security actor farther than 1.35 m (the square root of 1.8225) runs along a path to the
    // player.
    if (security && distanceSquared > kEscortReachSquared) {
      if (now >= record.nextOrderAt) {
        record.path = ActorPath(FindClubPath(PedPosition(ped), PedPosition(player)));
        record.pathIndex = 0;
        record.nextOrderAt = 0;
      }
      FollowClubPath(record, PedPosition(player), true);
      return;
    }
    // Within reach, a security actor starts an escort when escorts are enabled; otherwise it
    // attacks, as a victim does.
    if (security && Club().control.escortEnabled) {
      StartClubEscort(record, player);
      return;
    }
    // The attack order is given again at most once a second.
    if (now >= record.nextOrderAt) {
      record.nextOrderAt = now + kAttackOrderEveryMs;
      SetOnPlayer(ped, player);
    }
    return;
  }
  core::LogLine("Club response ended: model=%d playerHp=%f playerState=%d distance=%f calmAt=%" PRIu64 " now=%" PRIu64,
                static_cast<int>(record.model), static_cast<double>(player ? *GetPedHealthPtr(player) : 0.0f),
                static_cast<int>(player ? player->pedState : 0), static_cast<double>(std::sqrt(distanceSquared)),
                record.calmAt, now);
  ReturnActorToSpot(record);
}

void WalkHome(ActorRecord& record, CPed* ped) {
  record.busy = 1;
  // The actor stays busy until FollowClubPath returns true; only then is the ped settled at its
  // spot.
  if (!FollowClubPath(record, record.home, false)) return;
  MakePedIdle(ped);
  MarkAtSpot(ped);
  SetPedHeading(ped, record.heading);
  record.busy = 0;
  // A door actor goes back to its door post, and any other actor to its spot.
  record.state = record.door ? kActorDoorPost : kActorAtSpot;
  record.path.clear();
  core::LogLine("Club actor back at assigned spot: model=%d", static_cast<int>(record.model));
}

}  // namespace

void UpdateClubActor(ActorRecord& record, CPed* player) {
  CPed* ped = record.ped;
  if (!ped) return;
  const uint64_t now = platform::TickCount64();
  // The DJ is handled before any state, on every update.
  if (record.dj) {
    PinDj(record, ped);
    return;
  }
  // The escort guard is left to the escort code and only kept busy.
  if (IsEscortGuard(record)) {
    record.busy = 1;
    return;
  }
  // Only an actor at its spot becomes startled, when the game puts its ped into state 8 or 9.
  // Being startled lasts at least 5 s.
  if (record.state == kActorAtSpot && (ped->pedState == kPedStateFleeA || ped->pedState == kPedStateFleeB)) {
    record.state = kActorStartled;
    record.calmAt = now + kStartledMs;
    record.busy = 1;
    FadeOutStripAnims(ped);
    return;
  }
  switch (record.state) {
    case kActorStartled:
      // A startled actor returns once its 5 s are up and 5 s have passed since the player's last
      // hit.
      if (now >= record.calmAt && now - Club().LastPlayerHitTime > kStartledMs) ReturnActorToSpot(record);
      return;
    case kActorVictimResponding:
    case kActorSecurityResponding: Respond(record, ped, player, now); return;
    case kActorReturning: WalkHome(record, ped); return;
    // Every other state clears busy.
    default: record.busy = 0; return;
  }
}

void ClearClubHitAndDoorBreak() {
  // With the hit time at 0, the time checks in Respond and in the startled state fall back to
  // calmAt alone.
  Club().LastPlayerHitTime = 0;
  Security().DoorBreakUntil = 0;
}

uint64_t LastPlayerHitTime() { return Club().LastPlayerHitTime; }
uint64_t LastForwardedHitTime() { return Security().LastForwardedHitTime; }
uint64_t EscortCooldownUntil() { return Security().EscortCooldownUntil; }
uint64_t DoorBreakUntil() { return Security().DoorBreakUntil; }
bool IsClubEscortActive() { return Security().escort.active; }

}  // namespace club
