#pragma once
// How many cars and walkers the city aims for where the player stands: the
// game's zone densities scaled by its road density multiplier, or the flat
// caps of 12 cars and 25 walkers when the zone cannot be asked
// (CityState::density).
#include "city/records.h"

namespace city {

// At most every 2000 ms: asks the game's zone query (after its one-time
// code check) and the multiplier, sets the two targets and logs a change,
// at most 60 times per run.
void UpdateCityDensity(const CityVec3& position);

// A finite multiplier strictly between 0 and 100 clamped to 0.5..1.45;
// anything else 1.0.
float SanitizeDensityScale(float value);

// The targets for known densities, in single precision: trunc(scale × car)
// in 0..12 and ceil(scale × (car + ped)) in 0..25.
int32_t CarTargetFor(float scale, int32_t carDensity);
int32_t WalkerTargetFor(float scale, int32_t carDensity, int32_t pedDensity);

}  // namespace city
