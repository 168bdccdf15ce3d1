#pragma once
// What the game's physics does to a city car: another vehicle hitting it,
// and the drop from its rails into full physics. Counted for the status
// file and logged with what the car touches.
#include <cstdint>
#include <string>

#include "city/records.h"
#include "game/entity.h"

namespace city {

// Once per frame for each live city car, after its trace.
void MonitorCityCarContacts(int32_t slotIndex, CitySlot& slot, CVehicle* car, uint64_t now);

// " touched=" and the entities of the car's collision records (at most six),
// joined by ","; "none" for a null entry and for a car that touches nothing,
// "stale" for a pointer whose memory cannot be read.
std::string DescribeCarTouches(const CVehicle* car);

}  // namespace city
