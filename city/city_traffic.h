#pragma once
// The local city traffic's per-frame entry and its tick: the gates, the
// per-frame car pass, the 200 ms upkeep that takes cars and walkers off the
// street when they are out of reach, worn out or given up, the settling
// pause after a player jump, the spawn step and the status file.
#include <cstdint>

#include "core/frame_context.h"

namespace city {

// Times the tick with the performance counter; a tick above 4000 us is
// counted as slow and logged, at most 20 times per run.
void UpdateCityTraffic(const core::FrameContext& frame);

// Runs only on 1.0 EN with [Club] LocalCrowd on; spawns only while [City]
// ExperimentalLocalTraffic is on and the player is outdoors.
void TickCityTraffic();

// How far (m) a city car may be from the player before the upkeep takes it
// off the street, at the player's speed (m/s) and with the car behind the
// player or not.
float CityCarReach(float playerSpeed, bool behind);
// The same for a walker or a driver out of its car.
float CityActorReach(float playerSpeed, bool behind);
// Milliseconds between spawn steps.
uint32_t CitySpawnInterval(float playerSpeed, bool settling);

}  // namespace city
