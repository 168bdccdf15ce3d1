#pragma once
// Bikes parked around the club on 1.0 EN, for the club's own scene (the city
// and taxi scenes bring their own vehicle pools):
// - the game's vehicle pool (1500-byte slots, flag bytes) holding them;
// - bikes placed upright or lying on their side, moving or still, with a
//   rider or without;
// - recording fakes of the three routines the game runs after a vehicle's
//   placement changed: the RenderWare matrix update, the frame update and
//   the routine that follows them.
// Made-up values where the game would hold its own; one at a time per
// process.
#include <cstdint>
#include <vector>

#include "game/entity.h"
#include "game/pool.h"
#include "game/rw_types.h"
#include "sim/synthetic_game.h"

namespace sim {

class BikePark {
 public:
  // An empty vehicle pool of `slots` slots, published as the game's.
  explicit BikePark(SyntheticGame& game, int32_t slots = 32);
  BikePark(const BikePark&) = delete;
  BikePark& operator=(const BikePark&) = delete;

  // A bike in the first free slot (its flag byte counts one more reuse),
  // still, riderless, heading along +y: upright, or lying on its right side
  // (its right side pointing down). Null when the pool is full.
  CVehicle* AddBike(int16_t model, game::RwV3d position, bool lying = false);
  // A car (not a bike) in the first free slot, upright and still.
  CVehicle* AddCar(int16_t model, game::RwV3d position);
  // The byte holding the bike's standing mark.
  uint8_t& StandFlags(CVehicle* bike);
  // The slot becomes free.
  void Free(const CVehicle* vehicle);
  game::Pool& pool() { return *pool_; }
  // The game's vehicle pool pointer is null.
  void RemovePool();

  // Each call of the three routines, with the object it ran on.
  std::vector<const void*> matrixUpdates;
  std::vector<const CEntity*> frameUpdates;
  std::vector<const CEntity*> afterMoves;

 private:
  SyntheticGame& game_;
  game::Pool* pool_ = nullptr;
  uint8_t* entries_ = nullptr;
  uint8_t* flags_ = nullptr;
  int32_t slots_ = 0;
};

// The club's moped spot by the door, and what the club scene parks: two
// mopeds upright in the street, one rolling past, a car, and the club's
// moped lying at its spot.
inline constexpr game::RwV3d kSimMopedSpot{486.0f, -94.0f, 10.4f};
void ParkClubBikes(BikePark& park);

}  // namespace sim
