#include "city/city_steps.h"

#include <cmath>
#include <limits>

namespace city {

void InstallCityControlDispatch() {}
void UpdateCityCars(CPed*, uint64_t) {}
void SanitizeNearPedLists() {}
void EndPassEpisode(int32_t, CitySlot&, CVehicle*, const char*) {}
bool SpawnCityCar(CPed*, uint64_t) { return false; }
void SpawnCityWalker(CPed*) {}

void MonitorCityCarContacts(int32_t, CitySlot&, CVehicle*, uint64_t) {}
void TrackCabs(CPed*) {}
void YieldToCab(int32_t, CitySlot&, CVehicle*, int32_t, int32_t) {}
void EndCabYield(int32_t, CitySlot&, CVehicle*, const char*) {}
void DropStaleYieldOffset(CitySlot&, CVehicle*) {}
float HandleParkedObstacle(int32_t, CitySlot&, CVehicle*, CVehicle*, float, float) {
  return std::numeric_limits<float>::infinity();
}

float PlanarSpeedMs(const CEntity* entity) {
  const game::RwV3d& m = reinterpret_cast<const CVehicle*>(entity)->moveSpeed;
  const float speed = std::sqrt(m.x * m.x + m.y * m.y) * 50.0f;
  return std::isfinite(speed) ? speed : 0.0f;
}
void CancelStockReverse(int32_t, CitySlot&, CVehicle*, const char*) {}

}  // namespace city
