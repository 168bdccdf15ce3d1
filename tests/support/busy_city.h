#pragma once
// The city traffic at the counts a busy street has, as the city tick
// benchmark measures it and a host test counts its memory checks: twelve
// city cars with their drivers seated, driving the road net round the
// player, 40 other vehicles, two driverless cabs (one driving up the street
// behind the city cars, one standing), 25 walkers and 63 other peds, every
// ped with a near list. Built on the running plug-in object's city state;
// the first frames (the dispatch installed, the probes decided, the cab's
// laps with the cars stepping) are behind it when the constructor returns.
#include <cstdint>
#include <memory>
#include <vector>

#include "game/entity.h"
#include "game/rw_types.h"
#include "tests/support/doubles/city_control_game.h"
#include "tests/support/doubles/city_supervision_game.h"
#include "tests/support/doubles/city_update_game.h"
#include "tests/support/doubles/city_world_game.h"
#include "tests/support/doubles/city_yield_game.h"
#include "tests/support/doubles/road_net.h"
#include "tests/support/city_world.h"

namespace busycity {

constexpr int32_t kCityCars = 12;
constexpr int32_t kOtherVehicles = 40;
constexpr int32_t kOtherPeds = 63;
constexpr int32_t kPedSlots = 128;
constexpr int32_t kVehicleSlots = 64;
constexpr uint32_t kFrameMs = 16;
// Where a ped keeps its near peds (ten pointers) and their count in the
// synthetic city's layout.
constexpr uint32_t kNearList = 0x56C;
constexpr uint32_t kNearCount = 0x594;
constexpr int32_t kNearSlots = 10;
constexpr int16_t kCabModel = sim::CityYieldGame::kCabModel;

class BusyCity {
 public:
  BusyCity();

  // Moves both clocks on by one frame. The fakes record what they were
  // asked for the tests; the records are emptied each frame so that their
  // growth is neither timed nor counted as the plug-in's.
  void Advance();
  // One city tick in a new frame, with or without the 200 ms upkeep (the
  // spawners stood in for, the status file not due).
  void Tick(bool upkeep);
  // The game's world update stepping the twelve city cars, through the slot
  // the dispatch took over, in a new frame.
  void ControlStep();
  // Every city car still live in its slot, the cab there and the dispatch in
  // place.
  bool AsLaidOut() const;

  std::unique_ptr<cityworld::CityWorld> world;
  std::unique_ptr<roadnet::RoadNet> net;
  std::unique_ptr<sim::CityUpdateGame> update;
  std::unique_ptr<sim::CityWorldGame> ground;
  std::unique_ptr<sim::CitySupervisionGame> sight;
  std::unique_ptr<sim::CityControlGame> control;
  std::unique_ptr<sim::CityYieldGame> cab;
  std::vector<CVehicle*> cars;
  uint64_t now = 2000000;
};

}  // namespace busycity
