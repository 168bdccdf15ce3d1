#include "city/city_density.h"

namespace city {

// The zone query is not built yet: the targets stay at the flat caps.
void UpdateCityDensity(const CityVec3&) {}

}  // namespace city
