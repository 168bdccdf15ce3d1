#pragma once
// The small city's world as the city spawners meet it, beside the club's
// world (tests/support/doubles/club_game.h) and the city's (tests/support/doubles/city_game.h):
// - solid ground at one height everywhere but in holes, and building blocks
//   (boxes) between the streets of the road net, which the game's ground
//   height, vertical line and sphere tests answer from;
// - a scene camera (its pointer at the game's address) that follows the
//   player and looks where he (or his car) faces, and the frustum test of a
//   sphere against it;
// - collision boxes on the car models' model infos, the ped type query of a
//   model, the vehicle allocator over the city's vehicle pool and a stand-in
//   automobile constructor, the car's height above the road (its vtable),
//   the model base offset, the place-on-road routine and the switch to
//   physics, the road-system join over the road net, the car repair, and
//   recording fakes of the driver's seating calls, the wander direction and
//   the fire routine.
// Made-up values where the game would hold its own; one at a time per
// process.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/entity.h"
#include "game/rw_types.h"
#include "tests/support/doubles/city_game.h"
#include "tests/support/doubles/club_game.h"

namespace roadnet {
class RoadNet;
}

namespace sim {

class CityWorldGame {
 public:
  // The world over the road net (may be null: no join answers then); the
  // camera on.
  CityWorldGame(ClubGame& club, CityGame& city, const roadnet::RoadNet* net = nullptr);
  CityWorldGame(const CityWorldGame&) = delete;
  CityWorldGame& operator=(const CityWorldGame&) = delete;

  // ---- the world's solid parts
  struct Box {
    float minX, minY, minZ, maxX, maxY, maxZ;
  };
  struct Rect {
    float minX, minY, maxX, maxY;
  };
  float groundZ = 10.0f;
  std::vector<Box> buildings;
  std::vector<Rect> holes;  // no ground
  // A block between each pair of neighbouring streets of the net, 25 m high,
  // clear of the roads and the pavements.
  void AddBlocksBetweenStreets(int32_t columns, int32_t rows);
  // Pavement nodes every 10 m along the north and east side of each street
  // (the net's own have one per junction), written into the game's path
  // table after the net's nodes and answered by the nearest-node search for
  // ped paths.
  void AddPavementNodes(int32_t columns, int32_t rows);
  // The highest solid surface at or below z (the ground, a roof); false
  // when there is none.
  bool SurfaceBelow(float x, float y, float z, float& surface) const;
  // The lowest solid surface at or above z (a building's underside, or the
  // ground from below).
  bool SurfaceAbove(float x, float y, float z, float& surface) const;
  // The entity the world tests answer for ground and buildings.
  CEntity* building() const { return building_; }

  // ---- the camera
  // The scene's camera pointer is set (or null: the game has no camera).
  void SetCamera(bool present);
  // Whether a sphere is in view; the default looks from the player along his
  // facing, 60 degrees either side and 400 m far.
  std::function<bool(const game::RwV3d& centre, float radius)> inView;
  std::vector<game::RwV3d> frustumQuestions;

  // ---- cars
  // The collision box (plan) of a model's model info.
  void SetModelBox(int32_t model, float minX, float minY, float maxX, float maxY);
  // What a new car answers for its height above the road and its model's
  // base offset.
  float heightAboveRoad = 0.75f;
  float baseOffset = 0.8f;
  // The allocator answers null.
  bool allocatorFull = false;
  std::vector<const CVehicle*> constructed;
  std::vector<const CVehicle*> repairs;
  std::vector<const CVehicle*> roadPlacements;
  std::vector<const CVehicle*> toPhysics;
  // The place-on-road routine puts the car this far above the road plus its
  // height above the road (0: where it belongs).
  float placeError = 0.0f;
  // The join puts the car on the road net: on the link it stands on and
  // faces along, its curve the one into that link in its first half (from
  // the link behind, straight where there is one) and the one out of it in
  // its second.
  std::vector<const CVehicle*> joins;

  // ---- peds
  // The ped type offset the model query answers.
  std::function<uint8_t(int32_t model)> pedTypeOffset = [](int32_t model) { return uint8_t(model % 2); };
  struct SeatCall {
    const CPed* ped;
    const CVehicle* car;
    int32_t asDriver;
  };
  std::vector<SeatCall> seatings;
  std::vector<std::pair<const CEntity*, uint32_t>> references;  // entity, holder address
  std::vector<std::pair<const CPed*, int32_t>> wanderDirections;
  std::vector<const CFire*> extinguished;

 private:
  bool InView(const game::RwV3d& centre, float radius) const;
  void Join(CVehicle* car);

  ClubGame& club_;
  CityGame& city_;
  const roadnet::RoadNet* net_;
  std::vector<game::RwV3d> pavement_;
  int32_t firstPavementNode_ = 0;
  CEntity* building_ = nullptr;
  uint8_t* camera_ = nullptr;
};

}  // namespace sim
