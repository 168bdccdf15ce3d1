#include "tests/support/city_world.h"

#include <cstdio>
#include <cstdlib>

#include "city/state.h"
#include "club/state.h"
#include "tests/support/plugin_state.h"

namespace cityworld {

CityWorld::CityWorld(int32_t pedSlots, int32_t vehicleSlots)
    : clubworld::ClubWorld(pedSlots), city(*this, vehicleSlots) {
  club::Club().LocalCrowd = 1;
  city::City().ExperimentalLocalTraffic = 1;
  player = AddPlayer(sim::kCityStreetPoint);
}

std::string RunCityScene(const std::string& arguments) {
  const char* bin = std::getenv("QL_BIN_DIR");
  if (!bin) return std::string();
  const std::string folder = testing_support::FreshFolder();
  std::FILE* ini = std::fopen((folder + "Quorlatine.ini").c_str(), "wb");
  if (!ini) return std::string();
  std::fputs("[Club]\r\nLocalCrowd=1\r\n[City]\r\nExperimentalLocalTraffic=1\r\n", ini);
  std::fclose(ini);
  std::string command(bin);
  command.append("/quorlatine-sim --folder ").append(folder).append(" ").append(arguments).append(" >/dev/null 2>&1");
  return std::system(command.c_str()) == 0 ? folder : std::string();
}

}  // namespace cityworld
