#pragma once
// What the supervision of the city cars meets in the game beside the city's
// world (tests/support/doubles/city_game.h):
// - the world's line of sight against building blocks (boxes standing on
//   the ground) and against entities the test names;
// - the collision boxes of vehicle models;
// - the switch of a vehicle from its rails to physics, recorded;
// - the game's time step (per 1/50 s);
// - a car parked in a lane: no driver, standing, in the world.
// Made-up values where the game would hold its own; one at a time per
// process.
#include <cstdint>
#include <vector>

#include "game/entity.h"
#include "game/rw_types.h"
#include "tests/support/doubles/city_game.h"
#include "tests/support/doubles/club_game.h"

namespace sim {

class CitySupervisionGame {
 public:
  CitySupervisionGame(ClubGame& club, CityGame& city);
  CitySupervisionGame(const CitySupervisionGame&) = delete;
  CitySupervisionGame& operator=(const CitySupervisionGame&) = delete;

  // A building block: what a line of sight between the heights hits inside
  // the rectangle, with the normal of the face it enters by (a side face is
  // steep, the top is flat). `entity` is reported as what was hit.
  struct Block {
    float minX, minY, maxX, maxY;
    float minZ = -1000.0f, maxZ = 1000.0f;
    const CEntity* entity = nullptr;
  };
  std::vector<Block> blocks;
  // The blocks of a street grid: squares between streets `spacing` apart
  // (the first street through the origin), each street `roadWidth` wide,
  // covering [from, to] on both axes.
  void AddBlockGrid(game::RwV3d origin, float spacing, float roadWidth, float from, float to);
  int32_t sightQueries = 0;

  // The model's collision box (half extents from the origin).
  void SetModelBox(int32_t model, game::RwV3d min, game::RwV3d max);

  const std::vector<const CVehicle*>& PhysicsSwitches() const { return physicsSwitches_; }

  // The game's time step, per 1/50 s.
  void SetTimeStep(float step) { club_.SetTimeStep(step); }

  // A car without a driver standing at the position facing the heading
  // (x, y), in physics status.
  CVehicle* ParkCar(int16_t model, game::RwV3d position, float headingX, float headingY);

 private:
  ClubGame& club_;
  CityGame& city_;
  std::vector<const CVehicle*> physicsSwitches_;
  std::vector<CColModel*> boxes_;
};

}  // namespace sim
