/*
 * Fakes the game's line-of-sight query and its switch of a vehicle to physics, and lets tests
 * shape the world those fakes answer from. The constructor registers both routines on the club's
 * synthetic game. The sight query runs a slab test of the segment against each block and reports
 * the nearest entry point, the entered face's normal and the block's entity. AddBlockGrid fills
 * the block list, SetModelBox hangs a collision box on a model's info, and ParkCar takes a car
 * from the city pool and turns it to face a heading in physics status.
 */
#include "tests/support/doubles/city_supervision_game.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bounce/scenery_ground.h"
#include "game/addresses.h"
#include "game/call.h"

namespace sim {

namespace {

uintptr_t At(game::Sym s) { return game::En10(s); }

// `t` is the fraction of the segment, from 0 at its start to 1 at its end, at which it enters the
// box; `normal` is the face it enters by.
struct SightHit {
  float t = 0.0f;
  game::RwV3d normal{};
};

// Where the segment enters the box (slab by slab), and by which face.
bool EnterBox(const game::RwV3d& a, const game::RwV3d& b, const CitySupervisionGame::Block& box, SightHit& hit) {
  const float start[3] = {a.x, a.y, a.z};
  const float delta[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
  const float low[3] = {box.minX, box.minY, box.minZ};
  const float high[3] = {box.maxX, box.maxY, box.maxZ};
  // The parametric interval [enter, leave] starts as the whole segment and is clipped by each
  // slab. If no slab raises `enter` above 0, `axis` stays -1, which means the start already lies
  // inside the box.
  float enter = 0.0f, leave = 1.0f;
  int32_t axis = -1;
  float side = 0.0f;
  for (int32_t k = 0; k < 3; ++k) {
    // A segment parallel to a slab misses the box if it starts outside that slab; otherwise the
    // slab puts no limit on it.
    if (std::fabs(delta[k]) < 1e-9f) {
      if (start[k] < low[k] || start[k] > high[k]) return false;
      continue;
    }
    // Example: a.x 0, b.x 10, box x 4..6 gives t0 0.4 and t1 0.6, so the segment enters at 0.4
    // through the -x face. A negative delta swaps the two values and flips the face to +x.
    float t0 = (low[k] - start[k]) / delta[k], t1 = (high[k] - start[k]) / delta[k];
    float face = -1.0f;
    if (t0 > t1) {
      std::swap(t0, t1);
      face = 1.0f;
    }
    if (t0 > enter) {
      enter = t0;
      axis = k;
      side = face;
    }
    leave = std::min(leave, t1);
    // The interval is empty, so the segment misses the box.
    if (enter > leave) return false;
  }
  hit.t = enter;
  hit.normal = {};
  if (axis < 0) {
    // Starting inside: the wall faces back along the horizontal direction.
    const float h = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1]);
    if (h > 0.0f)
      hit.normal = {-delta[0] / h, -delta[1] / h, 0.0f};
    else
      hit.normal = {0.0f, 0.0f, 1.0f};
  } else {
    // The normal is a unit axis vector whose sign points back toward the side the segment came
    // from.
    float* n = axis == 0 ? &hit.normal.x : axis == 1 ? &hit.normal.y : &hit.normal.z;
    *n = side;
  }
  return true;
}

}  // namespace

// Both fakes capture `this`, so this object must outlive every call the game makes into them.
CitySupervisionGame::CitySupervisionGame(ClubGame& club, CityGame& city) : club_(club), city_(city) {
  SyntheticGame& game = club_.game();
  using Sight = bool(const game::RwV3d*, const game::RwV3d*, bounce::GroundTraceHit*, game::Ptr32<CEntity>*, bool, bool,
                     bool, bool, bool, bool, bool, bool);
  game.RegisterFunction<Sight>(
      At(game::Sym::LineOfSightQuery),
      [this](const game::RwV3d* from, const game::RwV3d* to, bounce::GroundTraceHit* out, game::Ptr32<CEntity>* entity,
             bool buildings, bool, bool, bool objects, bool, bool, bool, bool) {
        ++sightQueries;
        // Only the buildings and objects flags make the fake look at blocks; the other category
        // flags are ignored.
        if (!buildings && !objects) return false;
        const Block* nearest = nullptr;
        SightHit best;
        best.t = std::numeric_limits<float>::infinity();
        for (const Block& b : blocks) {
          SightHit h;
          // The strict comparison keeps the earlier block in the list when two blocks are entered
          // at the same t.
          if (EnterBox(*from, *to, b, h) && h.t < best.t) {
            best = h;
            nearest = &b;
          }
        }
        if (!nearest) return false;
        // The hit point is the segment interpolated at best.t. Example: from (0,0,0) to (10,0,0)
        // entering at 0.4 gives (4,0,0).
        out->position = {from->x + best.t * (to->x - from->x), from->y + best.t * (to->y - from->y),
                         from->z + best.t * (to->z - from->z)};
        out->normal = best.normal;
        // The reported entity is null for a block that names none.
        entity->set(const_cast<CEntity*>(nearest->entity));
        return true;
      },
      "line of sight query");
  // The switch is only recorded here; the car's status is left unchanged.
  game.RegisterFunction<void(CVehicle*)>(
      At(game::Sym::VehicleToPhysics), [this](CVehicle* car) { physicsSwitches_.push_back(car); },
      "switch a vehicle to physics");
}

// Each square is inset by half a road on every side. Example: spacing 100, road 20, from 0, to 200
// gives x and y in {0, 100}, and the first block runs from origin+10 to origin+90; that makes four
// blocks in all. Because the loops run while x < to, `to` itself never starts a square.
void CitySupervisionGame::AddBlockGrid(game::RwV3d origin, float spacing, float roadWidth, float from, float to) {
  const float half = roadWidth / 2.0f;
  for (float x = from; x < to; x += spacing)
    for (float y = from; y < to; y += spacing)
      blocks.push_back({origin.x + x + half, origin.y + y + half, origin.x + x + spacing - half,
                        origin.y + y + spacing - half, origin.z - 5.0f, origin.z + 40.0f, nullptr});
}

void CitySupervisionGame::SetModelBox(int32_t model, game::RwV3d min, game::RwV3d max) {
  SyntheticGame& game = club_.game();
  const uint32_t table = game.ReadU32(At(game::Sym::ModelInfoTableOperand));
  // Does nothing when the table is unset, the model is outside the table, or the model has no
  // info.
  if (table == 0 || model < 0 || model >= kModelInfoCount) return;
  const uint32_t info = game.ReadU32(table + 4u * static_cast<uint32_t>(model));
  if (info == 0) return;
  // The box is allocated in game memory and kept in boxes_.
  auto* box = static_cast<CColModel*>(game.Allocate(sizeof(CColModel)));
  box->boxMin = min;
  box->boxMax = max;
  boxes_.push_back(box);
  game::PtrAt<CModelInfo>(info)->colModel.set(box);
}

CVehicle* CitySupervisionGame::ParkCar(int16_t model, game::RwV3d position, float headingX, float headingY) {
  CVehicle* car = city_.AddCar(model, position);
  if (!car) return nullptr;
  // The heading is normalised and becomes placement.up, the car's forward axis, with right
  // perpendicular to it, e.g. heading (0,1) gives right (1,0). A zero heading keeps AddCar's
  // orientation.
  const float length = std::sqrt(headingX * headingX + headingY * headingY);
  if (length > 0.0f) {
    car->entity.placement.up = {headingX / length, headingY / length, 0.0f};
    car->entity.placement.right = {headingY / length, -headingX / length, 0.0f};
  }
  // The type bits are kept, and the status field from bit 3 upward is set to physics.
  car->entity.typeAndStatus =
      static_cast<uint8_t>((car->entity.typeAndStatus & kEntityTypeMask) | (kEntityStatusPhysics << 3));
  // A cruise speed of zero keeps the parked car standing.
  car->cruiseSpeed = 0;
  return car;
}

}  // namespace sim
