#pragma once
// A city car that meets a vehicle standing in its lane waits behind it and,
// as soon as one side is clear, drives past it with a sideways offset (the
// yield offset carries the car there). A car that can never pass is marked
// held, so the tick's upkeep may take it off the street while nobody sees.
#include <cstdint>

#include "city/records.h"
#include "game/entity.h"

namespace city {

// The speed cap (m/s) the parked vehicle puts on the car; +infinity for
// none. `candidate` is the vehicle ahead while no episode runs, else null;
// `ahead` and `lateral` are where it stands from the car.
float HandleParkedObstacle(int32_t slotIndex, CitySlot& slot, CVehicle* car, CVehicle* candidate, float ahead,
                           float lateral);

// Ends a running wait or pass for the reason given ("obstacle gone",
// "obstacle moves", "passed", "physics", "cab yield", "status", "released",
// "gave up"); nothing when none runs.
void EndPassEpisode(int32_t slotIndex, CitySlot& slot, CVehicle* car, const char* reason);

// Whether a vehicle (now or within the next 4 s at its speed) or a ped on
// foot stands in the strip `offset` metres to the right of the car's line,
// from 6 m behind the car to `length` ahead. The car and the obstacle do
// not count.
bool IsPassZoneTaken(const CVehicle* car, float offset, float length, const CVehicle* obstacle);

// Whether the car could stand `offset` metres to its right along `length`
// metres: nothing of the world in the way, and road at the car's own level
// under that side.
bool IsSideClear(CVehicle* car, float offset, float length);

// A waiting car may be given up once it has waited `limitMs`, off screen,
// with the player farther than 25 m.
bool CanGiveUpWait(uint64_t elapsedMs, uint64_t limitMs, bool onScreen, float playerDistanceSq);

}  // namespace city
