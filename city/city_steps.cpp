#include "city/city_steps.h"

namespace city {

void UpdateCityCars(CPed*, uint64_t) {}
void ParkOrphanDriver(int32_t, club::ActorRecord&, const char*, CVehicle*) {}
void EndPassEpisode(int32_t, CitySlot&, CVehicle*, const char*) {}
bool SpawnCityCar(CPed*, uint64_t) { return false; }
void SpawnCityWalker(CPed*) {}
void CheckDriverSeat(CVehicle*) {}
void ReglueOrphanDrivers(uint64_t) {}
std::string DescribeEntity(const CEntity* entity) { return entity ? "entity" : "none"; }
std::string DescribeCityCar(int32_t, const CVehicle*, const CPed*, const CPed*) { return std::string(); }

void DropStaleYieldOffset(CitySlot&, CVehicle*) {}
void EndCabYield(int32_t, CitySlot&, CVehicle*, const char*) {}
void YieldToCab(int32_t, CitySlot&, CVehicle*, int32_t, int32_t) {}
void SuperviseCityCar(int32_t, CitySlot&, CVehicle*) {}

}  // namespace city
