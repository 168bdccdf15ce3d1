#pragma once
// Taking city peds and cars off the street. Nothing the city made is ever
// deleted: a hidden ped or parked car stays in the game's pool, out of the
// world, for a spawner to bring back; a retired car is never brought back.
#include <cstdint>

#include "city/records.h"
#include "club/records.h"

namespace city {

// Out of the world with its visible and collision flags cleared, the record
// marked hidden. Only a valid actor (a ped its handle still resolves to,
// not hidden yet) is touched.
void HideCityActor(club::ActorRecord& actor);
// The slot's car out of the world the same way, the slot marked parked;
// nothing for an empty or already parked slot.
void ParkSlotCar(CitySlot& slot);
// The driver hidden, then the slot's car parked.
void HideCityCar(CitySlot& slot, club::ActorRecord& driver);
// The driver taken out of the car and hidden when it still sits in it, the
// car's fire put out, the car out of the world and stopped, remembered in
// RetiredCars; the slot is empty afterwards. `why` is a constant text.
void RetireCityCar(int32_t slotIndex, CitySlot& slot, club::ActorRecord& driver, const char* why);

}  // namespace city
