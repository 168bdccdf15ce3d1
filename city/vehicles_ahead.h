#pragma once
// What stands or drives in front of a city car: the table of vehicles that
// stand near the player (rebuilt every frame), how long one has stood, a
// vehicle's half extents, and the vehicle ahead with the speed cap it puts
// on a city car.
#include <cstdint>

#include "game/entity.h"
#include "game/pool.h"

namespace city {

// The vehicle at a pool index while its slot is in use; null for a free slot.
CVehicle* PoolVehicleAt(const game::PoolView& pool, int32_t index);
// The ped at a pool index while its slot is in use; null for a free slot.
CPed* PoolPedAt(const game::PoolView& pool, int32_t index);
// In the world as the city counts it: visible or taking part in collisions.
bool IsPresentEntity(const CEntity* entity);

// Rebuilds the standing-vehicle table from the vehicles within 120 m of the
// player, at most 64 in pool order. A vehicle keeps its standing clock while
// it stays below 0.5 m/s and within 0.3 m of where it stopped. Without a
// player or a vehicle pool the table is empty.
void TrackStandingVehicles(CPed* player);

// How long (game ms) the vehicle has stood at its anchor; 0 when it is not
// in the table or moves. The game timer's difference is taken in 32 bits.
uint64_t StandingTimeMs(const CVehicle* vehicle);

// Half width and half length of the vehicle from its model's collision box;
// 1.1 and 2.5 where the model gives nothing believable.
void VehicleHalfExtents(const CVehicle* vehicle, float& halfWidth, float& halfLength);

// The lowest follow-speed cap (m/s) that any vehicle in front puts on the
// car, +infinity when none does, with the vehicle that gave it, its distance
// ahead and its lateral offset (positive to the right); null, 0 and 0 when
// none did. `ignored` (may be null) never counts. `standing` (may be null)
// is set, never cleared, when a vehicle that has stood for 3 s blocks the
// lane of a car in physics: such a vehicle gives that car no cap.
float FindVehicleAhead(const CVehicle* car, CVehicle*& vehicle, float& ahead, float& lateral, const CVehicle* ignored,
                       bool* standing);

}  // namespace city
