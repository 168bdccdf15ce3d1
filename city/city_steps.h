#pragma once
// The pieces of the city traffic that the tick and the control step call
// and that come later: the per-frame car pass, the orphan driver, the end of
// a pass, the two spawners, the driver glue, the entity texts, the cab yield
// and the supervision. Until each is built it does nothing: no car is ever
// spawned and no car pass runs.
#include <cstdint>
#include <string>

#include "city/records.h"
#include "club/records.h"
#include "game/entity.h"

namespace city {

// The per-frame pass over the city cars.
void UpdateCityCars(CPed* player, uint64_t now);
// Takes a driver out of every car and hides it, for the reason given.
void ParkOrphanDriver(int32_t slotIndex, club::ActorRecord& driver, const char* reason, CVehicle* slotCar);
// Ends the slot's wait behind, or pass of, a parked vehicle.
void EndPassEpisode(int32_t slotIndex, CitySlot& slot, CVehicle* car, const char* reason);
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

// The pieces the control step calls around the stock ProcessControl of a
// live city car; built with the supervision and the cab yield.
// Drops a yield or pass offset that no longer fits where the car is.
void DropStaleYieldOffset(CitySlot& slot, CVehicle* car);
// Ends the slot's yield to a cab, for the reason given.
void EndCabYield(int32_t slotIndex, CitySlot& slot, CVehicle* car, const char* reason);
// Makes room for a cab after the car's control step; the link and route node
// are the autopilot's from before the step.
void YieldToCab(int32_t slotIndex, CitySlot& slot, CVehicle* car, int32_t linkBefore, int32_t nodeBefore);
// Corrects the car for its next step after the stock control step.
void SuperviseCityCar(int32_t slotIndex, CitySlot& slot, CVehicle* car);

}  // namespace city
