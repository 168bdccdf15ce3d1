#include "city/city_steps.h"

#include <limits>

namespace city {

void InstallCityControlDispatch() {}
void SanitizeNearPedLists() {}
void ParkOrphanDriver(int32_t, club::ActorRecord&, const char*, CVehicle*) {}
void EndPassEpisode(int32_t, CitySlot&, CVehicle*, const char*) {}
bool SpawnCityCar(CPed*, uint64_t) { return false; }
void SpawnCityWalker(CPed*) {}
void CheckDriverSeat(CVehicle*) {}
void ReglueOrphanDrivers(uint64_t) {}
std::string DescribeEntity(const CEntity* entity) { return entity ? "entity" : "none"; }
std::string DescribeCityCar(int32_t, const CVehicle*, const CPed*, const CPed*) { return std::string(); }

void TraceCityCar(int32_t, CitySlot&, CVehicle*, CPed*, CPed*, uint64_t) {}
void ExtractCityDriver(int32_t, CitySlot&, CVehicle*, CPed*, CPed*, const char*) {}
void TrackStandingVehicles(CPed*) {}
void TrackCabs(CPed*) {}
void AbortReverseOnRelease(int32_t, CitySlot&, CVehicle*) {}
void SuperviseCityCar(int32_t, CitySlot&, CVehicle*) {}
void YieldToCab(int32_t, CitySlot&, CVehicle*, int32_t, int32_t) {}
void EndCabYield(int32_t, CitySlot&, CVehicle*, const char*) {}
void DropStaleYieldOffset(CitySlot&, CVehicle*) {}
float HandleParkedObstacle(int32_t, CitySlot&, CVehicle*, CVehicle*, float, float) {
  return std::numeric_limits<float>::infinity();
}

}  // namespace city
