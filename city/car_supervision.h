#pragma once
// The city's own corrections to a city car after each stock control step:
// the guarded reverse, re-railing a car that stands off its lane, the
// backward report, following the vehicle ahead through the cruise speed,
// weaving round a standing car, the parked obstacle, holding beside a
// moving cab and leaving the street for a cab that waits behind.
#include <cstdint>

#include "city/lane_geometry.h"
#include "city/records.h"
#include "game/entity.h"

namespace city {

// A car standing in front of a waiting cab should go: it is in physics, off
// screen, has stood 8 s while the cab waited 5 s, and the player is more than
// 5.5 m away.
bool ShouldLeaveStreet(uint64_t stillMs, uint64_t cabWaitingMs, float playerDistanceSq, bool physics, bool onScreen);

// Runs once per control step of a live city car, right after the game's
// stock control step.
void SuperviseCityCar(int32_t slotIndex, CitySlot& slot, CVehicle* car);

}  // namespace city
