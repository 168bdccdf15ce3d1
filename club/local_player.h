#pragma once
// The local player's ped on 1.0 EN: what the game's FindPlayerPed gives, else
// the first live player ped of the game's ped pool.
#include <cstdint>

#include "game/entity.h"

namespace club {

// Null when there is no such ped. The pool is searched only when it exists
// and holds 1 to 999 slots.
CPed* GetLocalPlayerPed();

}  // namespace club
