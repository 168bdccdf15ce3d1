#pragma once
// The pieces of the city traffic that the tick and the control step call
// and that come later: the per-frame car pass and its contacts, the end of a
// pass, the cab tracking and yield and the parked obstacle. Until each is
// built it does nothing: no car pass runs.
#include <cstdint>
#include <string>

#include "city/records.h"
#include "club/records.h"
#include "game/entity.h"

namespace city {

// Ends the slot's wait behind, or pass of, a parked vehicle.
void EndPassEpisode(int32_t slotIndex, CitySlot& slot, CVehicle* car, const char* reason);
// The later pieces of the car pass and the control step, each a do-nothing
// entry point until it is built.
// Rebuilds the records of the private cabs near the player.
void TrackCabs(CPed* player);
// Makes way for a cab behind; link and node as read before the stock step.
void YieldToCab(int32_t slotIndex, CitySlot& slot, CVehicle* car, int32_t linkBefore, int32_t nodeBefore);
// Ends the slot's yield to a cab for the reason given.
void EndCabYield(int32_t slotIndex, CitySlot& slot, CVehicle* car, const char* reason);
// Takes the yield offset back out of a car the stock code moved.
void DropStaleYieldOffset(CitySlot& slot, CVehicle* car);
// The speed cap a parked vehicle ahead imposes (m/s); +infinity for none.
float HandleParkedObstacle(int32_t slotIndex, CitySlot& slot, CVehicle* car, CVehicle* candidate, float ahead,
                           float lateral);

}  // namespace city
