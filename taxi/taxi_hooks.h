#pragma once
// The private taxi's hooks in the game's calls: two pad queries that read the
// exit key, and the two calls that give the player the leave-car and the
// enter-as-driver objective. The club's installer writes them into the
// calls. Each is called exactly as the call it replaces (thiscall; the
// objective hooks take two stack arguments and remove them) and answers
// what the replaced call answered, 0 when it holds the call back.
#include <cstdint>

#include "game/entity.h"
#include "game/game_addr.h"
#include "game/pad.h"

namespace taxi {

// While the player sits locked in as the cab's passenger, pad 0's exit
// button never reaches the game; a press asks the controller to stop.
uint32_t QL_THISCALL ExitPadPressHook(CPad* pad);
uint32_t QL_THISCALL ExitPadStateHook(CPad* pad);
// The ped as the object; the objective and its target as the game passes
// them. Leaving the cab while locked in becomes an exit request; entering
// the tracked cab as driver becomes a passenger entry.
uint32_t QL_THISCALL LeaveCarObjectiveHook(CPed* ped, uint32_t objective, void* target);
uint32_t QL_THISCALL EnterAsDriverObjectiveHook(CPed* ped, uint32_t objective, void* target);

// Hands the four hooks to the club's installer.
void RegisterTaxiHooks();

}  // namespace taxi
