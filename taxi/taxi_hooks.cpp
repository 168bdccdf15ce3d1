/*
 * Replaces four game call sites so that a local player locked into the cab as passenger cannot
 * leave it through the game and cannot take the wheel. Each hook still calls the game's routine
 * and changes only its answer or objective, and only for pad 0 with the player locked in, or for
 * the objective it watches. An exit attempt becomes RequestTaxiExit, which spaces requests at
 * least 500 ms apart. RegisterTaxiHooks only hands the four addresses to the club's installer.
 */
#include "taxi/taxi_hooks.h"

#include "club/club_security.h"
#include "club/local_player.h"
#include "game/call.h"
#include "game/functions.h"
#include "taxi/entry_hooks.h"
#include "taxi/step_exchange.h"

namespace taxi {

namespace {

constexpr uint32_t kObjectiveLeaveCar = 16;
constexpr uint32_t kObjectiveEnterAsPassenger = 17;
constexpr uint32_t kObjectiveEnterAsDriver = 18;

// The pad is pad 0 and the local player sits locked in as the cab's
// passenger.
bool LockedPadZero(CPad* pad) {
  if (!pad || static_cast<void*>(pad) != game::GetPad(0)) return false;
  CPed* player = club::GetLocalPlayerPed();
  return player && IsTaxiPassengerLocked(player);
}

}  // namespace

uint32_t QL_THISCALL ExitPadPressHook(CPad* pad) {
  // The game's query still runs, so the answer is available for the press test and for the
  // unlocked case.
  const uint32_t answer = game::pad::ExitPress(pad);
  if (!LockedPadZero(pad)) return answer;
  // The query answers in al; the rest of eax is whatever the game left.
  if ((answer & 0xFF) != 0) RequestTaxiExit();
  // The game sees no press, so it never starts its own exit.
  return 0;
}

uint32_t QL_THISCALL ExitPadStateHook(CPad* pad) {
  const uint32_t answer = game::pad::ExitState(pad);
  return LockedPadZero(pad) ? 0 : answer;
}

uint32_t QL_THISCALL LeaveCarObjectiveHook(CPed* ped, uint32_t objective, void* target) {
  // Only the leave-car objective for the locked local player is held back; any other ped or
  // objective reaches the game unchanged.
  if (objective == kObjectiveLeaveCar && ped && ped == club::GetLocalPlayerPed() && IsTaxiPassengerLocked(ped)) {
    RequestTaxiExit();
    return 0;
  }
  return game::ped::SetObjectiveTarget(ped, objective, target);
}

uint32_t QL_THISCALL EnterAsDriverObjectiveHook(CPed* ped, uint32_t objective, void* target) {
  // Only the objective changes; the ped and target passed to the game stay the same.
  if (objective == kObjectiveEnterAsDriver && ShouldRedirectToPassenger(ped, target))
    objective = kObjectiveEnterAsPassenger;
  return game::ped::SetObjectiveTarget(ped, objective, target);
}

void RegisterTaxiHooks() {
  club::TaxiCallSiteHooks hooks;
  hooks.exitPadPress = game::CodeAddress(&ExitPadPressHook);
  hooks.exitPadState = game::CodeAddress(&ExitPadStateHook);
  hooks.leaveCarObjective = game::CodeAddress(&LeaveCarObjectiveHook);
  hooks.enterAsDriverObjective = game::CodeAddress(&EnterAsDriverObjectiveHook);
  club::SetTaxiCallSiteHooks(hooks);
}

}  // namespace taxi
