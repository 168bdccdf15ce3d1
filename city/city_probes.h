#pragma once
// One-time checks of game code the city traffic leans on. Each verdict is
// kept for the run (CityState::probes); until a probe can decide it answers
// no, and what depends on it stays off.
#include "city/records.h"

namespace city {

// VC:MP replaced the game's burn-out BlowUpCar code (a jump at its site).
bool ProbeBlowUpCarPatch();
// The vehicle's health (0x204) and fire pointer (0x1E8) are where the
// game's own code reads them.
bool ProbeVehicleHealthLayout();
// The game's car repair routine is the expected code; decides on its first
// call.
bool ProbeCarFix();
// Where a ped's near-ped list and count lie, from the game's code.
NearPedLayout ProbeNearPedLayout();
// The game's curve functions that place a car on its rails are the
// expected code (and their 1000.0); off 1.0 EN no, silently.
bool ProbeRailSpawnFunctions();

}  // namespace city
