#pragma once
// The pieces of the city traffic that the tick calls and that come later:
// the vehicle control dispatch, the per-frame car pass, the near-ped
// sanitiser, the orphan driver, the end of a pass and the two spawners.
// Until each is built it does nothing: no dispatch is installed, so no car
// is ever spawned and no car pass runs.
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
// One attempt to put a car on the street near the player; false when
// nothing was tried.
bool SpawnCityCar(CPed* player, uint64_t now);
// One attempt to put a walker on the pavement near the player.
void SpawnCityWalker(CPed* player);
// Glues a seated city driver back onto its seat after the car's control step.
void CheckDriverSeat(CVehicle* car);
// Once per frame after the car pass: re-glues or parks drivers that lost
// their car.
void ReglueOrphanDrivers(uint64_t now);
// The short text of any game entity for log lines ("none" for null).
std::string DescribeEntity(const CEntity* entity);
// The descriptive tail many city lines end with; begins with a blank.
std::string DescribeCityCar(int32_t slotIndex, const CVehicle* car, const CPed* driver, const CPed* player);


// The later pieces of the car pass and the control step, each a do-nothing
// entry point until it is built.
// Checks and traces one live city car each frame.
void TraceCityCar(int32_t slotIndex, CitySlot& slot, CVehicle* car, CPed* driver, CPed* player, uint64_t now);
// Takes the driver out of its car and sets it on its feet beside it ("ghost"
// or "leave objective").
void ExtractCityDriver(int32_t slotIndex, CitySlot& slot, CVehicle* car, CPed* driver, CPed* player, const char* why);
// Counts and logs what the car touched this frame.
void MonitorCityCarContacts(int32_t slotIndex, CitySlot& slot, CVehicle* car, uint64_t now);

// Small pieces of the dispatch and the car texts that the supervision and
// the guarded reverse call before those are built.
// The length of the entity's horizontal move speed in m/s; 0 when not finite.
float PlanarSpeedMs(const CEntity* entity);
// Takes back a reverse the game's own AI chose while no guarded reverse runs.
void CancelStockReverse(int32_t slotIndex, CitySlot& slot, CVehicle* car, const char* phase);
// " slot=" index " model=" model " status=" status.
std::string FormatSlotModelStatus(int32_t slotIndex, const CVehicle* car);

}  // namespace city
