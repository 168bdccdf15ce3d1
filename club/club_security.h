#pragma once
// Damage, the security response and the escort: the club's call-site hooks,
// the input lock of the outside panel, the door staff and each actor's
// response, run from the crowd driver. Game thread only, 1.0 EN.
#include <cstdint>
#include <optional>

#include "club/club_security_records.h"
#include "club/club_vec.h"
#include "club/records.h"
#include "game/entity.h"
#include "game/game_addr.h"
#include "game/pad.h"

namespace club {

// ---- the panel's input lock
// Locked while the panel holds the input, and after it lets go for 350 ms
// and then until both mouse buttons are up (a click that let go of the panel
// must not fire in the game).
bool IsClubInputLocked();
// The same rule over its inputs: clears the pending release once it is due
// and no button is down; true while locked.
bool StepClubInputLock(ClubControlState& control, bool buttonDown, uint64_t now);

// ---- the call-site hooks, each called as the game function it replaces
// The pad is the object; the whole eax of the game's query is passed back.
uint32_t QL_THISCALL ClubPadLockHookA(CPad* pad);
uint32_t QL_THISCALL ClubPadLockHookB(CPad* pad);
uint32_t QL_THISCALL ClubWeaponLockHook(CPad* pad);
uint32_t QL_THISCALL DanceFloorJumpHook(CPad* pad);
// The victim is the object; the five arguments reach the game unchanged.
bool QL_THISCALL ClubDamageHook(CPed* victim, CEntity* attacker, uint32_t weapon, float damage, uint32_t piece,
                                uint32_t direction);
bool QL_THISCALL SafeMeleeFireHook(void* weapon, CPed* shooter, uint32_t source);

// The city's answer to "which of its drivers drove this car", handed over at
// its start-up; null forgets it.
void SetCityVehicleActorSource(CityVehicleActorSource source);

// The taxi's hooks, handed over at its start-up (the club cannot see the taxi).
void SetTaxiCallSiteHooks(const TaxiCallSiteHooks& hooks);

// Rewrites the club's and the taxi's call sites, on the first call of a run
// only. Every site stands alone: one whose call is not the expected one, or
// whose page cannot be made writable, is left as the game has it.
void InstallLocalCallSiteHooks();

// ---- hits and responses
// The damage a hit on the player is forwarded with (its whole part, 1..12),
// or nothing: during an escort, for a damage that is not finite or not above
// 0, and within 650 ms of the last forwarded hit.
std::optional<int32_t> ClubHitToForward(float damage, uint64_t now, uint64_t lastForwarded, bool escort);
// Sends a hit an actor dealt to the local player out to the private server
// (the session, else "QuorlatineClubImpact.txt") instead of applying it.
void ForwardClubHit(const ActorRecord& attacker, float damage);
// The actor turns on the player: a victim hits back, security runs in.
void TriggerNpcResponse(ActorRecord& record, CPed* player);
// A responding actor hits the player it faces: within 2 m across, 1.4 m in
// height, in front of its heading.
bool IsInMeleeReach(Vec3 actor, float heading, Vec3 player);

// The response of one live actor (a door-side actor out of the room too).
void UpdateClubActor(ActorRecord& record, CPed* player);

// ---- the escort and the door
bool IsClubEscortActive();
bool StartClubEscort(ActorRecord& guard, CPed* player);
// Per frame with the local player's ped: the escort while one runs, else the
// cooldown, an ejection order and the door break.
void UpdateDoorStaff(CPed* player);
// Ends a running escort and gives the player its controls back.
void ReleaseClubEscort();

// Forgets the player's last hit on an actor and ends the door break (club
// control's party reset and respawn).
void ClearClubHitAndDoorBreak();

uint64_t LastPlayerHitTime();
uint64_t LastForwardedHitTime();
uint64_t EscortCooldownUntil();
uint64_t DoorBreakUntil();

}  // namespace club
