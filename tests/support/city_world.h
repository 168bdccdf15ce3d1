#pragma once
// The game as the city traffic meets it (sim/city_game.h) beside the club's
// world, verified 1.0 EN, with [Club] LocalCrowd and [City]
// ExperimentalLocalTraffic on and the player on the street in front of the
// club. Test data only.
#include <cstdint>
#include <string>

#include "tests/support/doubles/city_game.h"
#include "tests/support/club_world.h"

namespace cityworld {

class CityWorld : public clubworld::ClubWorld {
 public:
  explicit CityWorld(int32_t pedSlots = 64, int32_t vehicleSlots = 40);

  sim::CityGame city;
  CPed* player = nullptr;
};

// Runs quorlatine-sim (from QL_BIN_DIR) in a fresh folder with the club's
// crowd and the city traffic switched on, with the arguments given after the
// folder; the folder, or empty when the simulator could not run or failed.
std::string RunCityScene(const std::string& arguments);

}  // namespace cityworld
