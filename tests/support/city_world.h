#pragma once
// The game as the city traffic meets it (tests/support/doubles/city_game.h) beside the club's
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

// What the simulator left of one city scenario.
struct CityRun {
  std::string folder;  // the plug-in's folder: Quorlatine.log, QuorlatineCity.json, scenario.trace
  bool ok = false;     // the simulator ran and exited with 0
  std::string errors;  // its standard error, or why it could not run
};

// Runs quorlatine-sim (from QL_BIN_DIR) in a fresh folder on a scenario of
// 1.0 EN's street in front of the club (the scenario piece `city` with the
// options given, the player on its pavement) with the club's crowd and the
// city traffic switched on: FRAMES frames at FPS, under VC:MP when asked,
// the scenario lines MORE (inputs, one a line) after the piece, its trace
// written beside the plug-in's files.
CityRun RunCityScene(int frames, int fps, bool vcmp, const std::string& cityOptions = std::string(),
                     const std::string& more = std::string());

}  // namespace cityworld
