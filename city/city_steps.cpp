#include "city/city_steps.h"

namespace city {

void InstallCityControlDispatch() {}
void UpdateCityCars(CPed*, uint64_t) {}
void SanitizeNearPedLists() {}
void ParkOrphanDriver(int32_t, club::ActorRecord&, const char*, CVehicle*) {}
void EndPassEpisode(int32_t, CitySlot&, CVehicle*, const char*) {}
void CheckDriverSeat(CVehicle*) {}
void ReglueOrphanDrivers(uint64_t) {}
std::string DescribeEntity(const CEntity* entity) { return entity ? "entity" : "none"; }
std::string DescribeCityCar(int32_t, const CVehicle*, const CPed*, const CPed*) { return std::string(); }

}  // namespace city
