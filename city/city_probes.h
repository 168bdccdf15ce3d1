#pragma once
// One-time checks of game code the city traffic leans on. Each verdict is
// kept for the run (CityState::probes); until a probe can decide it answers
// no, and what depends on it stays off.
namespace city {

// The vehicle's health (0x204) and fire pointer (0x1E8) are where the
// game's own code reads them.
bool ProbeVehicleHealthLayout();
// The game's car repair routine is the expected code.
bool ProbeCarFix();
// The game's curve functions that place a car on its rails are the
// expected code.
bool ProbeRailSpawnFunctions();

}  // namespace city
