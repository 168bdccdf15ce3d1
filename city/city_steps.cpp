#include "city/city_steps.h"

#include <cmath>
#include <limits>

namespace city {

void EndPassEpisode(int32_t, CitySlot&, CVehicle*, const char*) {}
void TrackCabs(CPed*) {}
void YieldToCab(int32_t, CitySlot&, CVehicle*, int32_t, int32_t) {}
void EndCabYield(int32_t, CitySlot&, CVehicle*, const char*) {}
void DropStaleYieldOffset(CitySlot&, CVehicle*) {}
float HandleParkedObstacle(int32_t, CitySlot&, CVehicle*, CVehicle*, float, float) {
  return std::numeric_limits<float>::infinity();
}

}  // namespace city
