// The escort that walks the player to the club door beside a guard, and the
// door staff's side of it: the cooldown that gives the controls back, the
// ejection order of the panel and the door break after an ejection.
#include <cmath>
#include <limits>

#include "club/club_events.h"
#include "club/club_ped.h"
#include "club/club_security.h"
#include "club/club_security_game.h"
#include "club/club_walk.h"
#include "club/crowd_anims.h"
#include "club/crowd_game.h"
#include "club/ped_memory.h"
#include "club/state.h"
#include "core/angles.h"
#include "core/help_text.h"
#include "core/log.h"
#include "game/binding.h"
#include "game/functions.h"
#include "game/pool.h"
#include "net/session_channel.h"
#include "platform/clock.h"

namespace club {

namespace {

constexpr uint16_t kControlLockBit = 0x01;  // of CPad::DisablePlayerControls
constexpr uint8_t kPlayerFlagBit = 0x01;    // of the entity flag byte +0x51
// The escort ends when the guard has not moved more than the progress distance for this long.
constexpr uint64_t kStillLimitMs = 7000;
// An escort lasts at most this long after it starts.
constexpr uint64_t kEscortLimitMs = 45000;
// For this long after a release, UpdateWithoutEscort keeps clearing the lock bit.
constexpr uint64_t kCooldownMs = 1000;
constexpr uint64_t kDoorBreakMs = 20000;
// A squared distance, so the guard must move more than about 0.32 units to count as progress.
constexpr float kProgressSquared = 0.1f;
// The player is held this far beside the guard, or kHoldBehind away when that spot is blocked.
constexpr float kHoldBeside = 0.35f;
constexpr float kHoldBehind = 0.42f;
constexpr int32_t kGuardHoldAnim = 230;
constexpr float kGuardHoldBlend = 5.0f;
constexpr uint16_t kGuardHoldFlagsCleared = 0x20;
constexpr uint16_t kGuardHoldFlagsSet = 0x13;
constexpr int32_t kPlayerHeldAnim = 1;
constexpr float kPlayerHeldBlend = 4.0f;
constexpr int32_t kPlayerFreedAnim = 3;
constexpr float kPlayerFreedBlend = 16.0f;
constexpr Vec2 kDoorBreakPoint{491.0f, -78.0f};
// 2.5 units squared around the door-break point.
constexpr float kDoorBreakReachSquared = 6.25f;
constexpr float kGroundProbeFrom = 11.2f;
// Eject puts the player this far above the ground found near the exit point.
constexpr float kStandAboveGround = 0.95f;
// The log holds repeated conditions to a fixed count per run.
constexpr uint32_t kMaxUnavailableLines = 20;

constexpr const char* kEscortStartText = "Security is escorting you out. F1 opens controls and cancels the escort.";
constexpr const char* kNotYetText = "Door staff: not yet. Take a short break outside.";
constexpr const char* kStoppedText = "Escort stopped: passage blocked. Controls restored.";
constexpr const char* kBlockedText = "Passage blocked. Security released you.";
constexpr const char* kBreakText = "Door staff: take a break. Come back in 20 seconds.";

ClubSecurityState& Security() { return Club().security; }
ClubEscortState& Escort() { return Club().security.escort; }

// Touches only bit 0; other lock bits are kept, and nothing happens when there is no pad.
void SetControlLock(bool locked) {
  CPad* pad = PadZero();
  if (!pad) return;
  if (locked)
    pad->disablePlayerControls |= kControlLockBit;
  else
    pad->disablePlayerControls &= static_cast<uint16_t>(~kControlLockBit);
}

// out is set to null when the ped has no clump.
void BlendOn(CPed* ped, int32_t group, int32_t anim, float blend, CAnimBlendAssociation** out = nullptr) {
  game::RwObjectHeader* clump = ped->entity.rwObject.get();
  CAnimBlendAssociation* association = clump ? game::anim::Blend(clump, group, anim, blend) : nullptr;
  if (out) *out = association;
}

void SendEscortEvent(bool started) {
  SendClubEvent(net::kTagClubEscortEvent, Club().escortEventFile, started ? 1 : 0);
}

// The player ped the escort holds, while its handle still names it.
CPed* EscortedPlayer(const game::PoolView* pool) {
  const ClubEscortState& escort = Escort();
  if (!pool || escort.playerHandle < 0 || !escort.player) return nullptr;
  // If the stored handle now resolves to another ped, for example after the slot was reused, this
  // returns null.
  return pool->Resolve(escort.playerHandle) == reinterpret_cast<uintptr_t>(escort.player) ? escort.player : nullptr;
}

// Every condition an escort runs under; any one lost ends it.
bool EscortStillHolds(CPed* player, const game::PoolView* pool, uint64_t now) {
  const ClubEscortState& escort = Escort();
  const std::vector<ActorRecord>& actors = Club().ClubActors;
  // Without a pool, or with a guard index outside the actor list, the escort cannot continue.
  if (!pool || escort.guardIndex >= actors.size()) return false;
  // Opening the GUI ends the escort; so do death, getting into a vehicle, or losing the player's
  // handle.
  if (EscortedPlayer(pool) != player || !IsPedAlive(player) || player->inVehicle || Club().control.guiFocus)
    return false;
  if (now - escort.startTime > kEscortLimitMs) return false;
  CPed* guard = RecordPed(actors[escort.guardIndex], pool);
  return guard && *GetPedHealthPtr(guard) > 0.0f;
}

// The nearest responding-capable guard to an ejection order.
ActorRecord* NearestGuard(CPed* player, const game::PoolView& pool) {
  ActorRecord* best = nullptr;
  float bestSquared = 1e9f;
  for (ActorRecord& record : Club().ClubActors) {
    if (!record.security || record.door) continue;
    CPed* ped = RecordPed(record, &pool);
    if (!ped || !(*GetPedHealthPtr(ped) > 0.0f)) continue;
    const float squared = HorizontalDistanceSquared(ped, player);
    if (squared < bestSquared) {
      bestSquared = squared;
      best = &record;
    }
  }
  return best;
}

void UpdateWithoutEscort(CPed* player, const game::PoolView* pool, uint64_t now) {
  ClubSecurityState& security = Security();
  ClubControlState& control = Club().control;
  // Clears the lock bit every frame of the cooldown unless the GUI has focus or the game is
  // paused.
  if (now < security.EscortCooldownUntil && !control.guiFocus && !game::IsGamePaused()) SetControlLock(false);
  // If no guard or pool is found, the order stays set and is tried again next frame.
  if (control.ejectRequest && pool) {
    if (ActorRecord* guard = NearestGuard(player, *pool)) {
      TriggerNpcResponse(*guard, player);
      control.escortEnabled = 1;
      control.ejectRequest = 0;
    }
  }
  // During the break, each frame in which the player is within 2.5 units of the break point puts
  // them back at the exit point.
  if (now < security.DoorBreakUntil &&
      core::HorizontalDistanceSquared(PedPosition(player), {kDoorBreakPoint.x, kDoorBreakPoint.y, 0.0f}) <
          kDoorBreakReachSquared) {
    MovePedTo(player, Escort().exitPoint);
    core::ShowHelpText(kNotYetText);
  }
}

// Puts the player outside the door for its break and sends everyone busy home.
void Eject(CPed* player, uint64_t now) {
  // The release comes first, so controls are unlocked and the guard is sent home before the player
  // is moved.
  ReleaseClubEscort();
  const Vec3 door = Escort().exitPoint;
  bool found = false;
  const float ground = game::FindGroundZ(door.x, door.y, kGroundProbeFrom, &found);
  // Falls back to the exit point's own height when no finite ground is found.
  const float z = found && std::isfinite(ground) ? ground + kStandAboveGround : door.z;
  MovePedTo(player, {door.x, door.y, z});
  Security().DoorBreakUntil = now + kDoorBreakMs;
  ZeroMoveSpeed(player);
  core::ShowHelpText(kBreakText);
  Club().LastPlayerHitTime = 0;
  const std::optional<game::PoolView> pool = game::ReadPedPool();
  for (ActorRecord& record : Club().ClubActors) {
    CPed* ped = pool ? RecordPed(record, &*pool) : nullptr;
    // Every living busy actor is sent back, not only the escorting guard.
    if (ped && record.busy && *GetPedHealthPtr(ped) > 0.0f) ReturnActorToSpot(record);
  }
  core::WriteLogLine("Club security ejected player through the entrance transition");
}

void UpdateEscort(CPed* player, const game::PoolView* pool, uint64_t now) {
  // Any lost condition releases the escort; that also sets the cooldown and sends the guard home.
  if (!EscortStillHolds(player, pool, now)) {
    ReleaseClubEscort();
    return;
  }
  ClubEscortState& escort = Escort();
  ActorRecord& guardRecord = Club().ClubActors[escort.guardIndex];
  CPed* guard = guardRecord.ped;
  // Arrival is acted on only after this frame's hold, at the end.
  const bool arrived = FollowClubPath(guardRecord, escort.exitApproach, true);
  const Vec3 guardAt = PedPosition(guard);
  // Progress resets only when the guard has moved far enough, so small jitter does not count as
  // moving.
  if (core::HorizontalDistanceSquared(guardAt, escort.progressPosition) > kProgressSquared) {
    escort.progressPosition = guardAt;
    escort.progressTime = now;
  }
  if (now - escort.progressTime > kStillLimitMs) {
    core::ShowHelpText(kStoppedText);
    ReleaseClubEscort();
    return;
  }

  SetControlLock(true);
  const float h = guard->rotationCur;
  // Example: with heading 0 the spot is 0.35 units along +x from the guard.
  const Vec3 beside{guardAt.x + kHoldBeside * core::Cosine(h), guardAt.y + kHoldBeside * core::Sine(h), guardAt.z};
  Vec3 hold = beside;
  const bool besideClear = IsCorridorClear(guardAt, beside);
  if (!besideClear) {
    // With heading 0 the fallback spot is 0.42 units along −y. If the way there is blocked too,
    // the escort ends.
    hold = {guardAt.x + kHoldBehind * core::Sine(h), guardAt.y - kHoldBehind * core::Cosine(h), guardAt.z};
    if (!IsCorridorClear(guardAt, hold)) {
      ReleaseClubEscort();
      core::ShowHelpText(kBlockedText);
      return;
    }
  }
  // The guard plays the hold animation only while the player is beside him.
  if (besideClear) {
    CAnimBlendAssociation* association = nullptr;
    BlendOn(guard, kAnimGroupStrip, kGuardHoldAnim, kGuardHoldBlend, &association);
    if (association)
      association->flags = static_cast<uint16_t>((association->flags & ~kGuardHoldFlagsCleared) | kGuardHoldFlagsSet);
  } else {
    FadeOutStripAnims(guard);
  }
  // The player is placed, stopped and turned to the guard's heading each frame, so input cannot
  // move them.
  MovePedTo(player, hold);
  ZeroMoveSpeed(player);
  SetPedHeading(player, h);
  BlendOn(player, kAnimGroupStandard, kPlayerHeldAnim, kPlayerHeldBlend);
  if (arrived) Eject(player, now);
}

}  // namespace

// Refuses while an escort runs, while the GUI has focus, for a dead or driving player, and for
// door staff. The guard must be an element of ClubActors, because only its index is kept.
bool StartClubEscort(ActorRecord& guard, CPed* player) {
  ClubSecurityState& security = Security();
  ClubControlState& control = Club().control;
  if (security.escort.active || control.guiFocus || !IsPedAlive(player) || player->inVehicle || guard.door)
    return false;
  CPed* guardPed = guard.ped;
  const std::vector<ActorRecord>& actors = Club().ClubActors;
  if (!guardPed || actors.empty() || &guard < actors.data() || &guard >= actors.data() + actors.size()) return false;
  const uint64_t now = platform::TickCount64();
  const Vec3 guardAt = PedPosition(guardPed);
  std::vector<Vec3> path = FindClubPath(guardAt, security.escort.exitApproach);
  // An empty path means there is no route, and the refusal is logged at most 20 times.
  if (path.empty()) {
    // Without the floor grid no route exists at all, and a guard in reach asks every frame.
    if (security.escortUnavailableLines < kMaxUnavailableLines) {
      ++security.escortUnavailableLines;
      core::WriteLogLine("Escort unavailable: no collision-safe route to exit approach");
    }
    return false;
  }
  CPad* pad = PadZero();
  if (!pad) return false;
  const std::optional<game::PoolView> pool = game::ReadPedPool();
  // With no pool the handle is -1, so EscortedPlayer returns null and the escort ends on its first
  // update.
  const int32_t playerHandle = pool ? pool->HandleOf(reinterpret_cast<uintptr_t>(player)) : -1;

  control.danceRequested = 0;
  FadeOutStripAnims(player);
  FadeOutStripAnims(guardPed);
  MakePedIdle(guardPed);
  // The route belongs to the guard's record; the index and timers restart so that FollowClubPath
  // begins at its first point.
  guard.path = ActorPath(std::move(path));
  guard.pathIndex = 0;
  guard.nextOrderAt = 0;
  guard.progressAt = now;
  guard.progressPos = guardAt;

  ClubEscortState& escort = security.escort;
  escort.active = true;
  escort.guardIndex = static_cast<uint32_t>(&guard - actors.data());
  escort.player = player;
  escort.playerHandle = playerHandle;
  // Saves the player's flag bit so that the release can restore it.
  escort.playerFlagBit = player->entity.flags51 & kPlayerFlagBit;
  escort.startTime = now;
  escort.progressTime = now;
  escort.progressPosition = guardAt;

  pad->disablePlayerControls |= kControlLockBit;
  player->entity.flags51 &= static_cast<uint8_t>(~kPlayerFlagBit);
  SendEscortEvent(true);
  core::ShowHelpText(kEscortStartText);
  core::WriteLogLine("Club security grabbed player; escort route started");
  return true;
}

// A null player does nothing. Otherwise the active escort or the idle checks run each call.
void UpdateDoorStaff(CPed* player) {
  if (!player) return;
  const uint64_t now = platform::TickCount64();
  const std::optional<game::PoolView> pool = game::ReadPedPool();
  const game::PoolView* view = pool ? &*pool : nullptr;
  if (Escort().active)
    UpdateEscort(player, view, now);
  else
    UpdateWithoutEscort(player, view, now);
}

// Does nothing unless an escort is active, so repeated calls are harmless.
void ReleaseClubEscort() {
  ClubSecurityState& security = Security();
  ClubEscortState& escort = security.escort;
  if (!escort.active) return;
  const uint64_t now = platform::TickCount64();
  const std::optional<game::PoolView> pool = game::ReadPedPool();
  CPed* player = EscortedPlayer(pool ? &*pool : nullptr);
  if (player) {
    // Restores only the saved bit and leaves the rest of the flag byte alone.
    player->entity.flags51 =
        static_cast<uint8_t>((player->entity.flags51 & ~kPlayerFlagBit) | (escort.playerFlagBit & kPlayerFlagBit));
    ZeroMoveSpeed(player);
  }
  SetControlLock(false);
  security.EscortCooldownUntil = now + kCooldownMs;
  ClubControlState& control = Club().control;
  control.danceRequested = 0;
  control.danceHoldStart = now;
  if (player) {
    FadeOutStripAnims(player);
    if (IsPedAlive(player)) {
      MakePedIdle(player);
      BlendOn(player, kAnimGroupStandard, kPlayerFreedAnim, kPlayerFreedBlend);
    }
  }
  SendEscortEvent(false);
  std::vector<ActorRecord>& actors = Club().ClubActors;
  // The guard is sent home only if its index is still in range.
  if (escort.guardIndex < actors.size()) {
    ActorRecord& guard = actors[escort.guardIndex];
    if (CPed* guardPed = pool ? RecordPed(guard, &*pool) : nullptr) FadeOutStripAnims(guardPed);
    ReturnActorToSpot(guard);
  }
  // Marked inactive only after all cleanup, and any pending ejection order is dropped.
  escort.active = false;
  control.ejectRequest = 0;
  core::WriteLogLine("Club escort released player");
}

}  // namespace club
