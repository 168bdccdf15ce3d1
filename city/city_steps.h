#pragma once
// The pieces of the city traffic that the tick calls and that come later:
// the vehicle control dispatch, the per-frame car pass, the near-ped
// sanitiser, the orphan driver and the end of a pass. Until each is built it
// does nothing: no dispatch is installed, so no car is ever spawned and no
// car pass runs.
#include <cstdint>
#include <string>

#include "city/records.h"
#include "club/records.h"
#include "game/entity.h"

namespace city {

// Installs the city's vehicle control once its checks pass; tried on every
// tick while the traffic is switched on.
void InstallCityControlDispatch();
// The per-frame pass over the city cars.
void UpdateCityCars(CPed* player, uint64_t now);
// Mends the game's near-ped lists that point at hidden city peds.
void SanitizeNearPedLists();
// Takes a driver out of every car and hides it, for the reason given.
void ParkOrphanDriver(int32_t slotIndex, club::ActorRecord& driver, const char* reason, CVehicle* slotCar);
// Ends the slot's wait behind, or pass of, a parked vehicle.
void EndPassEpisode(int32_t slotIndex, CitySlot& slot, CVehicle* car, const char* reason);
// Glues a seated city driver back onto its seat after the car's control step.
void CheckDriverSeat(CVehicle* car);
// Once per frame after the car pass: re-glues or parks drivers that lost
// their car.
void ReglueOrphanDrivers(uint64_t now);
// The short text of any game entity for log lines ("none" for null).
std::string DescribeEntity(const CEntity* entity);
// The descriptive tail many city lines end with; begins with a blank.
std::string DescribeCityCar(int32_t slotIndex, const CVehicle* car, const CPed* driver, const CPed* player);

}  // namespace city
