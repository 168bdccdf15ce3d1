/*
 * Defines the entry points of the tick and the car pass. Most of them return at once without
 * effect: SpawnCityCar returns false, and DescribeEntity returns a fixed word.
 */
#include "city/city_steps.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace city {

void InstallCityControlDispatch() {}
void UpdateCityCars(CPed*, uint64_t) {}
void SanitizeNearPedLists() {}
void ParkOrphanDriver(int32_t, club::ActorRecord&, const char*, CVehicle*) {}
bool SpawnCityCar(CPed*, uint64_t) { return false; }
void SpawnCityWalker(CPed*) {}
void CheckDriverSeat(CVehicle*) {}
void ReglueOrphanDrivers(uint64_t) {}
std::string DescribeEntity(const CEntity* entity) { return entity ? "entity" : "none"; }
std::string DescribeCityCar(int32_t, const CVehicle*, const CPed*, const CPed*) { return std::string(); }

void TraceCityCar(int32_t, CitySlot&, CVehicle*, CPed*, CPed*, uint64_t) {}
void ExtractCityDriver(int32_t, CitySlot&, CVehicle*, CPed*, CPed*, const char*) {}
void MonitorCityCarContacts(int32_t, CitySlot&, CVehicle*, uint64_t) {}

// Reinterprets the entity as a vehicle, so callers must pass a vehicle. The horizontal move speed
// is per 1/50 s, hence the factor 50. For example, (0.3, 0.4) gives 0.5 * 50 = 25 m/s, and a NaN
// gives 0.
float PlanarSpeedMs(const CEntity* entity) {
  const game::RwV3d& m = reinterpret_cast<const CVehicle*>(entity)->moveSpeed;
  const float speed = std::sqrt(m.x * m.x + m.y * m.y) * 50.0f;
  return std::isfinite(speed) ? speed : 0.0f;
}
void CancelStockReverse(int32_t, CitySlot&, CVehicle*, const char*) {}
std::string FormatSlotModelStatus(int32_t slotIndex, const CVehicle* car) {
  // snprintf truncates anything longer than 63 characters, and the result is always terminated.
  char text[64];
  std::snprintf(text, sizeof text, " slot=%d model=%d status=%d", slotIndex, car->entity.modelIndex,
                EntityStatus(&car->entity));
  return text;
}

}  // namespace city
