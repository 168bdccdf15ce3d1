#pragma once
// The private taxi's hooks in the game's calls: two pad queries that read the
// exit key, and the two calls that give the player the leave-car and the
// enter-as-driver objective. The club's installer writes them into the
// calls; until the taxi acts on them each passes its call through unchanged.
#include <cstdint>

#include "game/entity.h"
#include "game/game_addr.h"
#include "game/pad.h"

namespace taxi {

uint32_t QL_THISCALL ExitPadPressHook(CPad* pad);
uint32_t QL_THISCALL ExitPadStateHook(CPad* pad);
// The ped as the object; the objective and its target as the game passes them.
uint32_t QL_THISCALL LeaveCarObjectiveHook(CPed* ped, uint32_t objective, void* target);
uint32_t QL_THISCALL EnterAsDriverObjectiveHook(CPed* ped, uint32_t objective, void* target);

// Hands the four hooks to the club's installer.
void RegisterTaxiHooks();

}  // namespace taxi
