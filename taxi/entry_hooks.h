#pragma once
// Entering and leaving the cab as the player does it: the passenger lock the
// controller holds while it runs the ride, and the radar blip diagnostic.
struct CPed;

namespace taxi {

// Whether the ped sits locked in as the cab's passenger.
bool IsTaxiPassengerLocked(CPed* ped);
// Logs the game's radar blips whenever they change.
void LogRadarBlips();

}  // namespace taxi
