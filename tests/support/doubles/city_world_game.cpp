/*
 * Fakes the world queries of the city code: ground height, a vertical line test, a sphere test and
 * a frustum test. It also fakes the vehicle spawn chain (allocator, automobile constructor,
 * placing on the road, joining the road system, repair, switch to physics) and records ped and
 * fire calls. Geometry is flat ground at groundZ, minus holes, plus building boxes. The road graph
 * comes from an optional RoadNet, and each method that needs it returns early without it. Most
 * fakes push their arguments onto public vectors for tests to inspect. AddPavementNodes wraps
 * whatever nearest-node search the city holds at that moment, so a search assigned later replaces
 * the wrap.
 */
#include "tests/support/doubles/city_world_game.h"

#include <algorithm>
#include <cmath>

#include "game/addresses.h"
#include "game/functions.h"
#include "game/pool.h"
#include "tests/support/doubles/path_tables.h"
#include "tests/support/doubles/synthetic_pool.h"
#include "tests/support/doubles/road_net.h"

namespace sim {

namespace {

constexpr float kBlockHeight = 25.0f;
// A block keeps this far from the streets on every side, leaving the
// roads, the pavements and the corners between two streets open.
constexpr float kBlockInset = 35.0f;
// The half angle of the view cone in radians (about 60 degrees) and the distance past which a
// sphere's near edge is out of view.
constexpr float kViewHalfAngle = 1.047f;
constexpr float kViewFar = 400.0f;

uintptr_t At(game::Sym s) { return game::En10(s); }

// Edges count as inside, and only x and y are tested.
bool Inside(const CityWorldGame::Box& b, float x, float y) {
  return x >= b.minX && x <= b.maxX && y >= b.minY && y <= b.maxY;
}

}  // namespace

CityWorldGame::CityWorldGame(ClubGame& club, CityGame& city, const roadnet::RoadNet* net)
    : club_(club), city_(city), net_(net) {
  SyntheticGame& game = club_.game();
  // This one building entity is reported for every world hit.
  building_ = static_cast<CEntity*>(game.Allocate(sizeof(CEntity)));
  building_->typeAndStatus = kEntityBuilding;
  camera_ = static_cast<uint8_t*>(game.Allocate(64));
  SetCamera(true);
  // Default boxes for these models: 2 wide and 4.8 long.
  for (int32_t model : {130, 135, 140, 141, 145, 149, 151, 152}) SetModelBox(model, -1.0f, -2.4f, 1.0f, 2.4f);

  game.RegisterFunction<float(float, float, float, bool*)>(
      At(game::Sym::WorldGroundZ),
      [this](float x, float y, float z, bool* found) {
        float surface = 0.0f;
        // With no surface at or below z (for example over a hole), the height is 0 and `found` is
        // false.
        const bool any = SurfaceBelow(x, y, z, surface);
        if (found) *found = any;
        return any ? surface : 0.0f;
      },
      "ground height");
  game.RegisterFunction<bool(const game::RwV3d*, float, game::LineHit*, game::Ptr32<CEntity>*, bool, bool, bool, bool,
                             bool, bool, uint32_t)>(
      At(game::Sym::GroundTrace),
      [this](const game::RwV3d* start, float endZ, game::LineHit* hit, game::Ptr32<CEntity>* entity,
             bool hitBuildings, bool, bool, bool, bool, bool, uint32_t) {
        if (!hitBuildings) return false;
        float surface = 0.0f;
        // The direction comes from endZ against the start. Example: start z 30 over a block topped
        // at 25 with endZ 0 gives a hit at 25 with an upward normal.
        const bool down = endZ <= start->z;
        const bool any = down ? SurfaceBelow(start->x, start->y, start->z, surface) && surface >= endZ
                              : SurfaceAbove(start->x, start->y, start->z, surface) && surface <= endZ;
        if (!any) return false;
        hit->position = {start->x, start->y, surface};
        hit->normal = {0.0f, 0.0f, down ? 1.0f : -1.0f};
        entity->set(building_);
        return true;
      },
      "vertical line test");
  game.RegisterFunction<CEntity*(game::RwV3d, float, const CEntity*, bool, bool, bool, bool, bool, bool)>(
      At(game::Sym::WorldSphereTest),
      [this](game::RwV3d c, float radius, const CEntity*, bool hitBuildings, bool, bool, bool, bool,
             bool) -> CEntity* {
        // The nearest point of each box is found by clamping; a sphere that only touches the box
        // does not count.
        if (!hitBuildings) return nullptr;
        for (const Box& b : buildings) {
          const float dx = c.x - std::clamp(c.x, b.minX, b.maxX);
          const float dy = c.y - std::clamp(c.y, b.minY, b.maxY);
          const float dz = c.z - std::clamp(c.z, b.minZ, b.maxZ);
          if (dx * dx + dy * dy + dz * dz < radius * radius) return building_;
        }
        return nullptr;
      },
      "sphere test");
  game.RegisterFunction<int32_t(game::GameAddr, const game::RwSphere*)>(
      At(game::Sym::CameraFrustumSphere),
      [this](game::GameAddr, const game::RwSphere* s) {
        frustumQuestions.push_back(s->centre);
        // A test's inView function, when set, replaces the built-in cone test.
        return (inView ? inView(s->centre, s->radius) : InView(s->centre, s->radius)) ? 1 : 0;
      },
      "frustum test of a sphere");

  game.RegisterFunction<uint8_t(int32_t)>(
      At(game::Sym::PedTypeOfModel), [this](int32_t model) { return pedTypeOffset(model); }, "ped type of a model");
  game.RegisterFunction<void*(uint32_t)>(
      At(game::Sym::VehicleAllocate),
      [this](uint32_t) -> void* {
        // allocatorFull makes the allocation fail; otherwise a slot is taken from the city's
        // vehicle pool.
        if (allocatorFull) return nullptr;
        game::Pool& pool = city_.pool();
        return TakeSlot(pool.entries.get(), pool.flags.get(), pool.size, game::kVehiclePoolEntrySize);
      },
      "vehicle allocator");
  // The height above the road lives in the automobile vtable the stand-in
  // constructor gives its cars.
  const auto heightGetter = static_cast<game::GameAddr>(game.NewFakeFunctionAddress());
  // Writing the vtable slot routes every height call on a constructed car to heightAboveRoad.
  game.WriteU32(At(game::Sym::AutomobileVtable) + 4 * game::kVehicleHeightAboveRoadSlot, heightGetter);
  game.RegisterFunction<float(CVehicle*)>(
      heightGetter, [this](CVehicle*) { return heightAboveRoad; }, "height above the road");
  game.RegisterFunction<CVehicle*(void*, int32_t, uint8_t)>(
      At(game::Sym::AutomobileConstructor),
      [this](void* memory, int32_t model, uint8_t) {
        auto* car = static_cast<CVehicle*>(memory);
        car->entity.vtable = static_cast<uint32_t>(At(game::Sym::AutomobileVtable));
        car->entity.typeAndStatus = static_cast<uint8_t>(kEntityStatusPhysics << 3 | kEntityVehicle);
        car->entity.modelIndex = static_cast<int16_t>(model);
        car->entity.placement.right = {1.0f, 0.0f, 0.0f};
        car->entity.placement.up = {0.0f, 1.0f, 0.0f};
        car->entity.placement.at = {0.0f, 0.0f, 1.0f};
        car->health = 1000.0f;
        // All nodes and links stay -1 until Join fills them.
        car->currentNode = car->nextNode = car->previousNode = -1;
        car->currentLink = car->nextLink = -1;
        constructed.push_back(car);
        return car;
      },
      "automobile constructor");
  game.RegisterFunction<void(CVehicle*)>(
      At(game::Sym::AutomobileFix),
      [this](CVehicle* car) {
        repairs.push_back(car);
        car->health = 1000.0f;
      },
      "car repair");
  game.RegisterFunction<float(CEntity*)>(
      At(game::Sym::EntityBaseOffset), [this](CEntity*) { return baseOffset; }, "model base offset");
  game.RegisterFunction<void(CVehicle*)>(
      At(game::Sym::AutomobilePlaceOnRoad),
      [this](CVehicle* car) {
        roadPlacements.push_back(car);
        game::RwV3d& p = car->entity.placement.pos;
        float surface = 0.0f;
        // The surface is searched from 2 above the car, so a car slightly under it still finds it.
        // Example: ground 0, height 1.2, error 0 puts z at 1.2.
        if (SurfaceBelow(p.x, p.y, p.z + 2.0f, surface)) p.z = surface + heightAboveRoad + placeError;
        game::RwMatrix& m = car->entity.placement;
        // The heading is flattened onto the ground plane, with right perpendicular to it and at
        // straight up. A heading with no horizontal part is left as it is.
        const float length = std::hypot(m.up.x, m.up.y);
        if (length > 0.0f) m.up = {m.up.x / length, m.up.y / length, 0.0f};
        m.right = {m.up.y, -m.up.x, 0.0f};
        m.at = {0.0f, 0.0f, 1.0f};
      },
      "place on the road");
  game.RegisterFunction<void(CVehicle*)>(
      At(game::Sym::VehicleToPhysics),
      [this](CVehicle* car) {
        toPhysics.push_back(car);
        car->entity.typeAndStatus =
            static_cast<uint8_t>((car->entity.typeAndStatus & kEntityTypeMask) | kEntityStatusPhysics << 3);
      },
      "vehicle to physics");
  game.RegisterFunction<void(CVehicle*)>(
      At(game::Sym::JoinRoadSystem),
      [this](CVehicle* car) {
        joins.push_back(car);
        // The join is recorded both here and in the city's joins list.
        city_.joins.push_back(car);
        Join(car);
      },
      "join the road system");
  game.RegisterFunction<void(CPed*, CVehicle*, int32_t)>(
      At(game::Sym::PedSetUpInCarAnims),
      [this](CPed* ped, CVehicle* car, int32_t asDriver) { seatings.push_back({ped, car, asDriver}); },
      "in-car animations");
  game.RegisterFunction<void(CEntity*, CEntity**)>(
      At(game::Sym::EntityRegisterReference),
      [this](CEntity* entity, CEntity** holder) {
        references.push_back({entity, game::AddrOf(holder)});
      },
      "register a reference");
  game.RegisterFunction<void(CPed*, int32_t)>(
      At(game::Sym::PedSetWanderDirection),
      [this](CPed* ped, int32_t direction) { wanderDirections.push_back({ped, direction}); }, "wander direction");
  game.RegisterFunction<void(CFire*)>(
      At(game::Sym::FireExtinguish),
      [this](CFire* fire) {
        extinguished.push_back(fire);
        // Clearing the fire's entity leaves it burning nothing.
        fire->entity.raw = 0;
      },
      "put out a fire");
}

// One block per square between junction (column, row) and (column+1, row+1), inset on all sides.
// Example: 3 by 3 junctions give four blocks.
void CityWorldGame::AddBlocksBetweenStreets(int32_t columns, int32_t rows) {
  if (!net_) return;
  for (int32_t row = 0; row + 1 < rows; ++row)
    for (int32_t column = 0; column + 1 < columns; ++column) {
      const game::RwV3d a = net_->Position(net_->Junction(column, row));
      const game::RwV3d b = net_->Position(net_->Junction(column + 1, row + 1));
      buildings.push_back({a.x + kBlockInset, a.y + kBlockInset, groundZ, b.x - kBlockInset, b.y - kBlockInset,
                           groundZ + kBlockHeight});
    }
}

void CityWorldGame::AddPavementNodes(int32_t columns, int32_t rows) {
  if (!net_) return;
  // Pavement nodes are placed every 10 along each street leaving a junction, 8 to its side, and
  // numbered after the net's own nodes.
  constexpr float kStep = 10.0f, kSide = 8.0f;
  firstPavementNode_ = net_->NodeCount();
  for (int32_t row = 0; row < rows; ++row)
    for (int32_t column = 0; column < columns; ++column) {
      const game::RwV3d a = net_->Position(net_->Junction(column, row));
      for (float d = kStep; d < roadnet::RoadNet::kSpacing; d += kStep) {
        if (column + 1 < columns) pavement_.push_back({a.x + d, a.y + kSide, a.z});
        if (row + 1 < rows) pavement_.push_back({a.x + kSide, a.y + d, a.z});
      }
    }
  SyntheticGame& game = club_.game();
  for (size_t i = 0; i < pavement_.size(); ++i) {
    const int32_t node = firstPavementNode_ + static_cast<int32_t>(i);
    WritePathNodePosition(game, node, pavement_[i]);
    // The pavement nodes get no links.
    WritePathNodeLinks(game, node, 0, {}, {});
  }
  // The earlier search is captured by value and asked first.
  const auto netSearch = city_.nearestSearch;
  city_.nearestSearch = [this, netSearch](const game::RwV3d& at, int32_t type, float within) {
    int32_t best = netSearch ? netSearch(at, type, within) : -1;
    // Searches for any other node type pass through unchanged.
    if (type != roadnet::kPedNodes) return best;
    float bestDistance = within;
    if (best >= 0) {
      const game::RwV3d p = net_->Position(best);
      bestDistance = std::hypot(p.x - at.x, p.y - at.y, p.z - at.z);
    }
    for (size_t i = 0; i < pavement_.size(); ++i) {
      const game::RwV3d& p = pavement_[i];
      const float d = std::hypot(p.x - at.x, p.y - at.y, p.z - at.z);
      // A pavement node wins when it is at least as close as the current best and within the
      // limit.
      if (d <= bestDistance) {
        bestDistance = d;
        best = firstPavementNode_ + static_cast<int32_t>(i);
      }
    }
    return best;
  };
}

// Finds the highest surface at or below z: the ground unless (x, y) lies in a hole, and the tops
// of any buildings covering (x, y).
bool CityWorldGame::SurfaceBelow(float x, float y, float z, float& surface) const {
  bool any = false;
  const auto take = [&](float s) {
    if (s <= z && (!any || s > surface)) {
      surface = s;
      any = true;
    }
  };
  if (std::none_of(holes.begin(), holes.end(),
                   [&](const Rect& r) { return x >= r.minX && x <= r.maxX && y >= r.minY && y <= r.maxY; }))
    take(groundZ);
  for (const Box& b : buildings)
    if (Inside(b, x, y)) take(b.maxZ);
  return any;
}

// Finds the lowest building underside above z; the ground never counts here.
bool CityWorldGame::SurfaceAbove(float x, float y, float z, float& surface) const {
  bool any = false;
  const auto take = [&](float s) {
    if (s > z && (!any || s < surface)) {
      surface = s;
      any = true;
    }
  };
  for (const Box& b : buildings)
    if (Inside(b, x, y)) take(b.minZ);
  return any;
}

void CityWorldGame::SetCamera(bool present) {
  // Passing false writes a null camera pointer.
  club_.game().WriteU32(At(game::Sym::RwCameraPointer), present ? game::AddrOf(camera_) : 0);
}

void CityWorldGame::SetModelBox(int32_t model, float minX, float minY, float maxX, float maxY) {
  SyntheticGame& game = club_.game();
  const uint32_t table = game.ReadU32(At(game::Sym::ModelInfoTableOperand));
  if (!table) return;
  auto* info = game::PtrAt<CModelInfo>(*game::PtrAt<uint32_t>(table + 4u * static_cast<uint32_t>(model)));
  if (!info) return;
  auto* col = static_cast<CColModel*>(game.Allocate(sizeof(CColModel)));
  // The box spans z from -0.6 to 1.2.
  col->boxMin = {minX, minY, -0.6f};
  col->boxMax = {maxX, maxY, 1.2f};
  info->colModel.set(col);
}

bool CityWorldGame::InView(const game::RwV3d& centre, float radius) const {
  const CPed* player = club_.player();
  if (!player) return false;
  const CEntity* looking = &player->entity;
  // Seen from the player's car when in one, else from the player, in the horizontal plane only.
  if (player->inVehicle && player->vehicle) looking = &player->vehicle.get()->entity;
  const game::RwV3d& eye = looking->placement.pos;
  const game::RwV3d& forward = looking->placement.up;
  const float dx = centre.x - eye.x, dy = centre.y - eye.y;
  const float d = std::hypot(dx, dy);
  if (d <= radius) return true;
  if (d - radius > kViewFar) return false;
  const float f = std::hypot(forward.x, forward.y);
  // With no horizontal forward direction, everything counts as in view.
  if (!(f > 0.0f)) return true;
  const float cosine = (dx * forward.x + dy * forward.y) / (d * f);
  const float angle = std::acos(std::clamp(cosine, -1.0f, 1.0f));
  // The cone is widened by the sphere's angular radius. Example: d 100 and radius 10 add about 0.1
  // rad.
  return angle <= kViewHalfAngle + std::asin(std::min(radius / d, 1.0f));
}

void CityWorldGame::Join(CVehicle* car) {
  if (!net_) return;
  // Car nodes are the indices below the first ped node.
  const int32_t carNodes = net_->PedNode(0, 0);
  const game::RwV3d& p = car->entity.placement.pos;
  const game::RwV3d& forward = car->entity.placement.up;
  int32_t bestA = -1, bestB = -1;
  float bestSide = 1e9f;
  for (int32_t a = 0; a < carNodes; ++a)
    for (int32_t b = 0; b < carNodes; ++b) {
      // Only linked ordered pairs whose direction agrees with the car's forward, and onto whose
      // span the car projects, are considered; the one with the smallest perpendicular distance
      // wins.
      if (a == b || net_->LinkBetween(a, b) < 0) continue;
      const game::RwV3d pa = net_->Position(a), pb = net_->Position(b);
      const float dx = pb.x - pa.x, dy = pb.y - pa.y;
      const float length2 = dx * dx + dy * dy;
      const float t = ((p.x - pa.x) * dx + (p.y - pa.y) * dy) / length2;
      if (t < 0.0f || t > 1.0f || dx * forward.x + dy * forward.y <= 0.0f) continue;
      const float side = std::fabs((p.x - pa.x) * dy - (p.y - pa.y) * dx) / std::sqrt(length2);
      if (side < bestSide) {
        bestSide = side;
        bestA = a;
        bestB = b;
      }
    }
  if (bestA < 0) return;
  // Onward from b: a turn first (the game's lanes run from the middle of one
  // link to the middle of the next), else straight on, else back.
  const game::RwV3d pa = net_->Position(bestA), pb = net_->Position(bestB);
  const float ux = pb.x - pa.x, uy = pb.y - pa.y;
  // With no other neighbour, onward falls back to bestA, which turns back.
  int32_t onward = bestA;
  float bestTurn = -2.0f;
  for (int32_t c = 0; c < carNodes; ++c) {
    if (c == bestA || c == bestB || net_->LinkBetween(bestB, c) < 0) continue;
    const game::RwV3d pc = net_->Position(c);
    const float vx = pc.x - pb.x, vy = pc.y - pb.y;
    // This is |sin| of the turn angle: 0 straight, 1 at a right angle. Starting at -2 lets any
    // neighbour beat it.
    const float cross = std::fabs(ux * vy - uy * vx) / (std::hypot(ux, uy) * std::hypot(vx, vy));
    if (cross > bestTurn) {
      bestTurn = cross;
      onward = c;
    }
  }
  car->previousNode = bestA;
  car->currentNode = bestA;
  car->nextNode = bestB;
  car->currentLink = net_->LinkBetween(bestA, bestB);
  car->nextLink = net_->LinkBetween(bestB, onward);
  // Each direction sign comes from the order of the node indices.
  car->currentDirection = static_cast<int8_t>(bestA < bestB ? 1 : -1);
  car->nextDirection = static_cast<int8_t>(bestB < onward ? 1 : -1);
  car->currentLane = 0;
  car->nextLane = 0;
  // A car in the first half of its link stands on the curve that comes into
  // it: from the middle of the link behind, straight back where there is one.
  const float t = ((p.x - pa.x) * ux + (p.y - pa.y) * uy) / (ux * ux + uy * uy);
  // Written this way, a t of NaN also returns here.
  if (!(t < 0.5f)) return;
  int32_t behind = -1;
  // This picks the most nearly straight link coming into bestA.
  float bestStraight = 2.0f;
  for (int32_t c = 0; c < carNodes; ++c) {
    if (c == bestA || c == bestB || net_->LinkBetween(c, bestA) < 0) continue;
    const game::RwV3d pc = net_->Position(c);
    const float vx = pa.x - pc.x, vy = pa.y - pc.y;
    const float cross = std::fabs(ux * vy - uy * vx) / (std::hypot(ux, uy) * std::hypot(vx, vy));
    if (cross < bestStraight) {
      bestStraight = cross;
      behind = c;
    }
  }
  if (behind < 0) return;
  // The link pair shifts back by one while currentNode stays bestA.
  car->previousNode = behind;
  car->currentLink = net_->LinkBetween(behind, bestA);
  car->nextLink = net_->LinkBetween(bestA, bestB);
  car->currentDirection = static_cast<int8_t>(behind < bestA ? 1 : -1);
  car->nextDirection = static_cast<int8_t>(bestA < bestB ? 1 : -1);
}

}  // namespace sim
