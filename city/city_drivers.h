#pragma once
// The city cars' drivers (entry 25 + slot of CityActors) kept in step with
// their cars. The game's stock code moves a driver off its seat, leaves it
// linked to a car it no longer sits in, or keeps it linked to a car the
// city hid or lost; these put it back on its seat, take it out of the car
// onto its feet, or hide it.
#include <cstdint>

#include "city/records.h"
#include "club/records.h"
#include "game/entity.h"

namespace city {

// After the car's control step: when the car is a live, unparked slot car
// and the slot's driver sits in it driving, puts the driver back onto its
// seat and measures how far it had drifted. The first glue of a slot only
// seats; later ones raise the largest drift and log one above 0.5 m (20
// lines per run).
void CheckDriverSeat(CVehicle* car);

// Takes the driver out of the car (from the driver's seat or a passenger
// seat), sets it on its feet 2.2 m left of the car and hands it to the
// game's own AI. `why` is "ghost" or "leave objective". A driver taken
// from the driver's seat leaves the car abandoned, stopped, engine off.
void ExtractCityDriver(int32_t slotIndex, CitySlot& slot, CVehicle* car, CPed* driver, CPed* player, const char* why);

// Once per frame: each slot's driver that has been out of step with its
// car for 500 ms is re-glued (still driving it, but too far from it) or
// parked (anything else that still claims a car).
void ReglueOrphanDrivers(uint64_t now);

// Unlinks the driver from its vehicle (written only when the vehicle is
// still a live pool object) and from the slot's car, and hides it, logging
// the reason (30 orphan lines per run). Nothing for an actor whose ped no
// longer resolves in the ped pool.
void ParkOrphanDriver(int32_t slotIndex, club::ActorRecord& driver, const char* reason, CVehicle* slotCar);

// The ped is one of the car's eight passengers.
bool IsPassengerOf(const CVehicle* car, const CPed* ped);
// A finite distance of at most 3.7 m.
bool IsWithinReglueReach(float distance);

}  // namespace city
