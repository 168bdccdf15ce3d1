#pragma once
// City cars make way for the private cab. The city never asks the taxi: a
// cab is a car of model 188 without a driver ped, found in the game's
// vehicle pool near the player every frame. A city car with such a cab
// coming up behind changes lane, pulls over to the kerb, turns off, or, when
// it cannot, keeps going and lets the cab by. The sideways part is an offset
// laid onto the car's matrix after the stock control step and taken off
// again before the next one, so the game's autopilot never sees it.
#include <cstdint>

#include "city/cab_relation.h"
#include "city/records.h"
#include "game/entity.h"

namespace city {

// Rebuilds the cab table (at most 4, within 150 m of the player) and the
// cabs' samples; empty without a player or a vehicle pool.
void TrackCabs(CPed* player);

// One yield step of a live city car, after the stock control step; link
// and node are the car's current ones as read before that step.
void YieldToCab(int32_t slotIndex, CitySlot& slot, CVehicle* car, int32_t linkBefore, int32_t nodeBefore);

// Ends a running yield for the reason given ("physics", "cab gone", "cab
// passed", "timeout", "cab not behind", "released"); nothing when none runs.
void EndCabYield(int32_t slotIndex, CitySlot& slot, CVehicle* car, const char* reason);

// Before the stock control step: puts the car's matrix back as it was
// before its offset was laid on, or, when the game moved the car meanwhile,
// forgets the offset.
void DropStaleYieldOffset(CitySlot& slot, CVehicle* car);

}  // namespace city
