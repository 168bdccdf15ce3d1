#pragma once
// Entering and leaving the cab as the player does it: the enter key at the
// cab becomes a passenger entry, the passenger lock the controller holds
// while it runs the ride, and the radar blip diagnostic.
#include <cstdint>
#include <string>

#include "taxi/presentation_records.h"

struct CPed;

namespace taxi {

// Whether the ped sits locked in as the cab's passenger: the club's lock
// flag set within the last 2500 ms, the ped alive and in a vehicle it does
// not drive.
bool IsTaxiPassengerLocked(CPed* ped);
// Whether the game's enter-as-driver for this target becomes a passenger
// entry: the local player at the fresh, live, driverless tracked cab.
bool ShouldRedirectToPassenger(CPed* ped, const void* target);
// Logs the game's radar blips whenever they change, at most once a second.
void LogRadarBlips();

}  // namespace taxi
