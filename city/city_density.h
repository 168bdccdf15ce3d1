#pragma once
// How many cars and walkers the city aims for where the player stands
// (CityState::density).
#include "city/records.h"

namespace city {

void UpdateCityDensity(const CityVec3& position);

}  // namespace city
