#include "tests/support/city_world.h"

#include "city/state.h"
#include "club/state.h"

namespace cityworld {

CityWorld::CityWorld(int32_t pedSlots, int32_t vehicleSlots)
    : clubworld::ClubWorld(pedSlots), city(*this, vehicleSlots) {
  club::Club().LocalCrowd = 1;
  city::City().ExperimentalLocalTraffic = 1;
  player = AddPlayer(sim::kCityStreetPoint);
}

}  // namespace cityworld
