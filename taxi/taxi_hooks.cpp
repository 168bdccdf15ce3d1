#include "taxi/taxi_hooks.h"

#include "club/club_security.h"
#include "game/call.h"
#include "game/functions.h"

namespace taxi {

uint32_t QL_THISCALL ExitPadPressHook(CPad* pad) { return game::pad::ExitPress(pad); }
uint32_t QL_THISCALL ExitPadStateHook(CPad* pad) { return game::pad::ExitState(pad); }

uint32_t QL_THISCALL LeaveCarObjectiveHook(CPed* ped, uint32_t objective, void* target) {
  return game::ped::SetObjectiveTarget(ped, objective, target);
}

uint32_t QL_THISCALL EnterAsDriverObjectiveHook(CPed* ped, uint32_t objective, void* target) {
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
