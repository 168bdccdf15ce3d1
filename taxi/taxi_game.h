#pragma once
// The game's world as the taxi asks it: its vehicle pool (the cab and the
// traffic live there), the ground under a point and the first solid thing
// along a line. The vehicle pool's address is a row of the address table;
// on a build where it is unknown no vehicle is ever found, which is said
// once.
#include <optional>

#include "game/entity.h"
#include "game/pool.h"
#include "taxi/taxi_records.h"
#include "taxi/taxi_vec.h"

namespace taxi {

// The game's vehicle pool after its checks (pointer readable, 1..4096 slots
// of 1500 bytes, flag bytes and entries readable); nothing otherwise.
std::optional<game::PoolView> ReadTaxiVehiclePool();

// The pointer when it is a live vehicle of the game's vehicle pool: inside
// the pool's entries, at a slot's start, and that slot's handle resolves to
// it. Null otherwise, also for null.
CVehicle* IsVehicleInPool(const void* pointer);

// The vehicle pool's handle of a live vehicle of the pool; -1 for anything
// else. A vehicle held across frames is held by its handle, which no longer
// resolves once the game freed or reused its slot.
int32_t TaxiVehicleHandle(const CVehicle* vehicle);

// The in-use vehicle of the cab's model without a driver whose horizontal
// distance to the point is smallest and below 20 m (the first of equal ones);
// null when there is none.
CVehicle* FindCabNear(Vec3 point);

// The ground height found downward from the point; nothing when the game
// finds none or answers a height that is not finite.
std::optional<float> GroundHeightAt(Vec3 from);

// The first building, object or dummy (not vehicles, not peds) along the
// line; nothing when the line is clear or the collision point is not finite.
std::optional<SightHit> CastLineOfSight(Vec3 from, Vec3 to);

}  // namespace taxi
