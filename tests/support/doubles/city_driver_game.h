#pragma once
// The game's routines that seat a city driver and set it on its feet again,
// as recording fakes in the synthetic game: the seat placement (puts the
// ped on its vehicle's seat), the matrix and frame updates and the routine
// after a move, taking a driver or a passenger out of a vehicle, the two
// ped routines of stepping out and the wander direction. The ground query,
// the blend, the move through vtable slot 11 and the world removal are the
// club world's (tests/support/doubles/club_game.h). Made-up seat positions; one at a time
// per process.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/entity.h"
#include "game/rw_types.h"
#include "tests/support/doubles/club_game.h"

namespace sim {

class CityDriverGame {
 public:
  explicit CityDriverGame(ClubGame& club);
  CityDriverGame(const CityDriverGame&) = delete;
  CityDriverGame& operator=(const CityDriverGame&) = delete;

  // Where the seat placement puts a seated ped: this far along its
  // vehicle's right, forward and up rows from the vehicle's position.
  // Nothing: the placement leaves the ped where it is.
  std::optional<game::RwV3d> seat = game::RwV3d{0.0f, 0.0f, 0.0f};

  // One call of the routines above: "seat", "matrix", "frame", "after
  // move", "remove driver", "remove passenger", "out 1 <value>", "out 2",
  // "wander <direction>", with the object it ran on (the ped for the
  // matrix update, whose matrix sits 4 bytes into it).
  struct Call {
    std::string name;
    const void* object = nullptr;
  };
  const std::vector<Call>& Calls() const { return calls_; }
  std::vector<std::string> CallNames() const;
  void ClearCalls() { calls_.clear(); }

 private:
  void Record(std::string name, const void* object);

  std::vector<Call> calls_;
};

}  // namespace sim
