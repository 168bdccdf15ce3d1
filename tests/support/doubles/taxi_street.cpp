/*
 * Stages a street in the synthetic game's memory for the taxi tests. It publishes a vehicle pool
 * and a ped pool at the game's pool pointers, adds a player ped and a cab, and registers fakes at
 * game functions that answer from this state and count or record their calls. Entities are raw
 * pool records, read and written at the game's byte offsets through Put and Get. Step plays time
 * forward by move and turn speeds and carries occupants with their vehicle. Ramps, holes and boxes
 * stand in for ground and scenery when the ground and sight queries run.
 */
#include "tests/support/doubles/taxi_street.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>

#include "bounce/scenery_ground.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/pad.h"
#include "game/rw_types.h"
#include "tests/support/doubles/synthetic_pool.h"

namespace sim {

namespace {

// The game's offsets, spelled out here as the game has them.
constexpr uint32_t kForward = 0x14;
constexpr uint32_t kPosition = 0x34;
constexpr uint32_t kRwObject = 0x4C;
constexpr uint32_t kFlags51 = 0x51;
constexpr uint32_t kFlags52 = 0x52;
constexpr uint32_t kModel = 0x5C;
// The entity's matrix starts at 0x04 with its right row; forward (0x14), up (0x24) and position
// (0x34) follow, 16 bytes apart.
constexpr uint32_t kRight = 0x04;
constexpr uint32_t kUp = 0x24;
constexpr uint32_t kMoveSpeed = 0x70;
constexpr uint32_t kTurnSpeedZ = 0x84;
constexpr uint32_t kDamageEntity = 0x238;
constexpr uint32_t kObjective = 0x164;
constexpr uint32_t kCabBytes = 0x1CD;
constexpr uint32_t kDriver = 0x1A8;
constexpr uint32_t kVehicleType = 0x29C;
constexpr uint32_t kPedState = 0x244;
constexpr uint32_t kHealthStock = 0x354;
constexpr uint32_t kDoor = 0x380;
constexpr uint32_t kPedVehicle = 0x3A8;
constexpr uint32_t kInVehicle = 0x3AC;
constexpr uint32_t kPedType = 0x3D4;
constexpr uint8_t kCollisionBit = 0x01;
constexpr uint8_t kVisibleBit = 0x04;
constexpr uint8_t kFree = game::kPoolSlotFree;

// Writes through memcpy, so the offset need not be aligned for T.
template <class T>
void Put(void* base, uint32_t offset, T value) {
  std::memcpy(static_cast<uint8_t*>(base) + offset, &value, sizeof(T));
}

template <class T>
T Get(const void* base, uint32_t offset) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(base) + offset, sizeof(T));
  return value;
}

// Reads the byte, changes one bit and writes it back, so the byte's other bits stay as they were.
void SetBit(void* entity, uint32_t offset, uint8_t bit, bool on) {
  const uint8_t v = Get<uint8_t>(entity, offset);
  Put<uint8_t>(entity, offset, on ? static_cast<uint8_t>(v | bit) : static_cast<uint8_t>(v & ~bit));
}

game::GameAddr At(game::Sym s) { return game::En10(s); }

}  // namespace

TaxiStreet::TaxiStreet(SyntheticGame& game, int32_t vehicleSlots, int32_t pedSlots)
    : game_(game), vehicleSlots_(vehicleSlots), pedSlots_(pedSlots) {
  // The vehicle pool is made first and published at the game's pool pointer; the cab added below
  // takes its first slot.
  vehiclePool_ = MakePool(game, vehicleSlots, game::kVehiclePoolEntrySize, vehicleEntries_, vehicleFlags_);
  game.WriteU32(At(game::Sym::VehiclePool), game::AddrOf(vehiclePool_));
  pedPool_ = MakePool(game, pedSlots, game::kPedPoolEntrySize, pedEntries_, pedFlags_);
  game.WriteU32(At(game::Sym::PedPool), game::AddrOf(pedPool_));
  pad_ = game.Allocate(0x200);

  // The time step stays 1 until Step writes another one.
  SetTimeStep(1.0f);
  // The player is the first ped (slot 0) and stands 8 m south of the cab at the origin.
  player_ = AddPed(0, {0, -8, 0}, 0);
  cab_ = AddVehicle(188, {0, 0, 0});
  // Both registrations come after player_ and cab_ exist, since the fakes answer the player and
  // RegisterPresentationFakes writes into the cab.
  RegisterFakes();
  RegisterPresentationFakes();
}

void TaxiStreet::RegisterFakes() {
  // Answers whatever player_ holds, which is null after RemovePlayer.
  game_.RegisterFunction<void*()>(
      At(game::Sym::FindPlayerPed), [this]() -> void* { return player_; }, "FindPlayerPed");
  // Only pad 0 exists; any other number answers null.
  game_.RegisterFunction<void*(int32_t)>(
      At(game::Sym::PadGetPad), [this](int32_t n) -> void* { return n == 0 ? pad_ : nullptr; }, "CPad::GetPad");
  // Peds of the pool (the cab's cosmetic driver) are not counted.
  auto isPed = [this](const void* entity) {
    const auto* p = static_cast<const uint8_t*>(entity);
    return p >= pedEntries_ && p < pedEntries_ + static_cast<size_t>(pedSlots_) * game::kPedPoolEntrySize;
  };
  // UpdateRW receives the matrix, which sits kRight bytes into its entity, so subtracting kRight
  // gives back the entity for the ped test.
  game_.RegisterFunction<void(void*)>(
      At(game::Sym::MatrixUpdateRw),
      [this, isPed](void* matrix) {
        if (!isPed(static_cast<uint8_t*>(matrix) - kRight)) ++matrixUpdates;
      },
      "CMatrix::UpdateRW");
  game_.RegisterFunction<void(CEntity*)>(
      At(game::Sym::EntityUpdateRwFrame),
      [this, isPed](CEntity* entity) {
        if (!isPed(entity)) ++frameUpdates;
      },
      "CEntity::UpdateRwFrame");
  game_.RegisterFunction<uint32_t(CPad*)>(
      At(game::Sym::PadExitPress),
      [this](CPad* pad) -> uint32_t {
        ++padQueries;
        // Every query is counted, but only the street's own pad gets exitButton.
        return static_cast<void*>(pad) == pad_ ? exitButton : 0;
      },
      "pad exit-button press query");
  game_.RegisterFunction<float(float, float, float, bool*)>(
      At(game::Sym::WorldGroundZ),
      [this](float x, float y, float z, bool* found) -> float {
        ++groundQueries;
        // Ground is found only when it exists and lies at or below the query height. For example,
        // a query at z -1 over flat ground at 0 finds nothing and answers 0.
        const std::optional<float> ground = GroundAt(x, y);
        *found = ground && *ground <= z;
        return *found ? *ground : 0.0f;
      },
      "ground height query");
  game_.RegisterFunction<bool(CEntity*)>(
      At(game::Sym::EntityIsVisible),
      [](CEntity* entity) -> bool { return (Get<uint8_t>(entity, kFlags52) & kVisibleBit) != 0; },
      "entity visibility query");
  game_.RegisterFunction<uint32_t(CPed*, uint32_t, void*)>(
      At(game::Sym::PedSetObjectiveTarget),
      [this](CPed* ped, uint32_t objective, void* target) -> uint32_t {
        const auto wanted = static_cast<int32_t>(objective);
        objectiveCalls.push_back({ped, wanted, target});
        // The objective is stored first. Objective 17 with a target then seats the ped in that
        // vehicle, objective 16 takes it out, and the call answers objectiveAnswer either way.
        SetObjective(ped, wanted);
        if (wanted == 17 && target) SeatIn(ped, static_cast<CVehicle*>(target));
        if (wanted == 16) PutOut(ped);
        return objectiveAnswer;
      },
      "ped objective setter");
  using Sight = bool(const game::RwV3d*, const game::RwV3d*, bounce::GroundTraceHit*, game::Ptr32<CEntity>*, bool, bool,
                     bool, bool, bool, bool, bool, bool);
  game_.RegisterFunction<Sight>(
      At(game::Sym::LineOfSightQuery),
      [this](const game::RwV3d* from, const game::RwV3d* to, bounce::GroundTraceHit* hit, game::Ptr32<CEntity>* entity,
             bool buildings, bool, bool, bool objects, bool, bool, bool, bool) {
        ++sightQueries;
        // Only building and object queries can hit the boxes; the other flags are ignored.
        if (!buildings && !objects) return false;
        Vec3 point, normal;
        CEntity* what = nullptr;
        if (!LineOfSight({from->x, from->y, from->z}, {to->x, to->y, to->z}, point, normal, what)) return false;
        hit->position = {point.x, point.y, point.z};
        hit->normal = {normal.x, normal.y, normal.z};
        // The hit record and the entity are written only when something is hit.
        entity->set(what);
        return true;
      },
      "line of sight query");
}

CVehicle* TaxiStreet::AddVehicle(int16_t model, Vec3 position, Vec2 forward, int32_t vehicleType) {
  uint8_t* at = TakeSlot(vehicleEntries_, vehicleFlags_, vehicleSlots_, game::kVehiclePoolEntrySize);
  // A full pool answers null, and the caller must check for it.
  if (!at) return nullptr;
  Put<int16_t>(at, kModel, model);
  Put<int32_t>(at, kVehicleType, vehicleType);
  // Place writes only the x and y of the right and forward rows and the z of up; the zeroed slot
  // supplies the rest.
  Place(at, position, forward);
  SetVisible(at, true);
  SetCollidable(at, true);
  return reinterpret_cast<CVehicle*>(at);
}

TaxiStreet::Traffic TaxiStreet::AddTraffic() {
  Traffic t{};
  // The driven car heads south at 0.16 m a step, which is 8 m/s at the 50 steps a second that Step
  // uses.
  t.drivenCar = AddVehicle(150, {-4, 30, 0}, {0, -1});
  SetMoveSpeed(t.drivenCar, {0, -0.16f});
  t.driver = AddPed(30, {-4, 30, 0}, 4);
  SetDriver(t.drivenCar, t.driver);
  // SeatIn ties the driver to the car, so Step carries the driver along with it.
  SeatIn(t.driver, t.drivenCar);
  t.parkedCar = AddVehicle(141, {3.5f, 18, 0});
  t.bike = AddVehicle(191, {0, 45, 0}, {0, 1}, 5);
  SetMoveSpeed(t.bike, {0, 0.1f});
  t.invisibleCar = AddVehicle(145, {-3.5f, 60, 0});
  // The invisible car is only hidden; the gone car also stops colliding.
  SetVisible(t.invisibleCar, false);
  t.goneCar = AddVehicle(146, {3.5f, 70, 0});
  SetVisible(t.goneCar, false);
  SetCollidable(t.goneCar, false);
  t.farVan = AddVehicle(159, {0, 300, 0});
  t.walker = AddPed(9, {6, 25, 0});
  // 0.03 m a step west, which is 1.5 m/s.
  SetMoveSpeed(t.walker, {-0.03f, 0});
  t.deadPed = AddPed(11, {7, 40, 0});
  SetPedState(t.deadPed, 55);
  return t;
}

int32_t TaxiStreet::IndexOf(const CVehicle* vehicle) const {
  // Pointer arithmetic over the entry array, so the vehicle must be one of this pool's entries.
  return static_cast<int32_t>((reinterpret_cast<const uint8_t*>(vehicle) - vehicleEntries_) /
                              game::kVehiclePoolEntrySize);
}

// Frees the slot without clearing its record, so the pointer still reads the old data.
void TaxiStreet::FreeVehicle(const CVehicle* vehicle) { vehicleFlags_[IndexOf(vehicle)] |= kFree; }

void TaxiStreet::ReuseVehicleSlot(const CVehicle* vehicle) {
  const int32_t i = IndexOf(vehicle);
  // Bumps the reuse count as TakeSlot would, but leaves the slot in use and its record untouched;
  // only the flag byte that HandleOf reads changes.
  vehicleFlags_[i] = static_cast<uint8_t>(((vehicleFlags_[i] & 0x7F) + 1) & 0x7F);
}

CPed* TaxiStreet::AddPed(int16_t model, Vec3 position, int32_t pedType) {
  uint8_t* at = TakeSlot(pedEntries_, pedFlags_, pedSlots_, game::kPedPoolEntrySize);
  if (!at) return nullptr;
  // Each ped gets a clump header of its own, which AddAssociation and AssociationOf use as its
  // key.
  auto* clump = static_cast<game::RwObjectHeader*>(game_.Allocate(sizeof(game::RwObjectHeader)));
  clump->type = game::kRwClump;
  Put<uint32_t>(at, kRwObject, game::AddrOf(clump));
  Put<int16_t>(at, kModel, model);
  Put<int32_t>(at, kPedType, pedType);
  Put<float>(at, kHealthStock, 100.0f);
  // Peds start with health 100 and ped state 1.
  Put<int32_t>(at, kPedState, 1);
  Place(at, position);
  SetVisible(at, true);
  SetCollidable(at, true);
  return reinterpret_cast<CPed*>(at);
}

int32_t TaxiStreet::IndexOf(const CPed* ped) const {
  return static_cast<int32_t>((reinterpret_cast<const uint8_t*>(ped) - pedEntries_) / game::kPedPoolEntrySize);
}

void TaxiStreet::FreePed(const CPed* ped) { pedFlags_[IndexOf(ped)] |= kFree; }

void TaxiStreet::RemovePlayer() {
  // A second call does nothing.
  if (!player_) return;
  FreePed(player_);
  player_ = nullptr;
}

// For a forward of (fx, fy), right becomes (fy, -fx), its right-hand perpendicular: facing east
// (1, 0) gives right (0, -1).
void TaxiStreet::Place(void* entity, Vec3 position, Vec2 forward) {
  Put<float>(entity, kRight, forward.y);
  Put<float>(entity, kRight + 4, -forward.x);
  Put<float>(entity, kUp + 8, 1.0f);
  Put<float>(entity, kForward, forward.x);
  Put<float>(entity, kForward + 4, forward.y);
  Put<float>(entity, kPosition, position.x);
  Put<float>(entity, kPosition + 4, position.y);
  Put<float>(entity, kPosition + 8, position.z);
}

Vec3 TaxiStreet::PositionOf(const void* entity) {
  return {Get<float>(entity, kPosition), Get<float>(entity, kPosition + 4), Get<float>(entity, kPosition + 8)};
}

void TaxiStreet::SetMoveSpeed(void* entity, Vec2 perStep) {
  Put<float>(entity, kMoveSpeed, perStep.x);
  Put<float>(entity, kMoveSpeed + 4, perStep.y);
}

void TaxiStreet::SetVisible(void* entity, bool visible) { SetBit(entity, kFlags52, kVisibleBit, visible); }
void TaxiStreet::SetCollidable(void* entity, bool collidable) { SetBit(entity, kFlags51, kCollisionBit, collidable); }
void TaxiStreet::SetDriver(CVehicle* vehicle, const CPed* driver) {
  Put<uint32_t>(vehicle, kDriver, game::AddrOf(driver));
}

void TaxiStreet::SeatIn(CPed* ped, CVehicle* vehicle, int32_t pedState) {
  Put<uint32_t>(ped, kPedVehicle, game::AddrOf(vehicle));
  Put<uint8_t>(ped, kInVehicle, 1);
  Put<int32_t>(ped, kPedState, pedState);
}

void TaxiStreet::PutOut(CPed* ped, int32_t pedState) {
  Put<uint32_t>(ped, kPedVehicle, 0);
  Put<uint8_t>(ped, kInVehicle, 0);
  Put<int32_t>(ped, kPedState, pedState);
}

void TaxiStreet::SetPedState(CPed* ped, int32_t state) { Put<int32_t>(ped, kPedState, state); }
int32_t TaxiStreet::Objective(const CPed* ped) { return Get<int32_t>(ped, kObjective); }
void TaxiStreet::SetObjective(CPed* ped, int32_t objective) { Put<int32_t>(ped, kObjective, objective); }
void TaxiStreet::SetDoor(CPed* ped, uint16_t door) { Put<uint16_t>(ped, kDoor, door); }
uint8_t TaxiStreet::CabByte(const CVehicle* vehicle, int32_t i) {
  return Get<uint8_t>(vehicle, kCabBytes + static_cast<uint32_t>(i));
}

Vec2 TaxiStreet::MoveSpeedOf(const void* entity) {
  return {Get<float>(entity, kMoveSpeed), Get<float>(entity, kMoveSpeed + 4)};
}
Vec2 TaxiStreet::ForwardOf(const void* entity) {
  return {Get<float>(entity, kForward), Get<float>(entity, kForward + 4)};
}
void TaxiStreet::SetTurnSpeed(void* entity, float perStep) { Put<float>(entity, kTurnSpeedZ, perStep); }
float TaxiStreet::TurnSpeedOf(const void* entity) { return Get<float>(entity, kTurnSpeedZ); }
void TaxiStreet::SetDamageEntity(CVehicle* vehicle, const void* entity) {
  Put<uint32_t>(vehicle, kDamageEntity, game::AddrOf(entity));
}
uint8_t TaxiStreet::Flags51(const void* entity) { return Get<uint8_t>(entity, kFlags51); }

// The float's bits go unchanged into the game's timer step word.
void TaxiStreet::SetTimeStep(float step) {
  uint32_t bits;
  std::memcpy(&bits, &step, sizeof(bits));
  game_.WriteU32(At(game::Sym::TimerTimeStep), bits);
}

void TaxiStreet::Step(float seconds) {
  // The game runs 50 steps a second, so Step(1) is 50 steps and a car at 0.16 a step moves 8 m.
  const float steps = seconds * 50.0f;
  // Step(0) keeps the previous time step and moves nothing.
  if (steps > 0.0f) SetTimeStep(steps);
  for (int32_t i = 0; i < vehicleSlots_; ++i) {
    if (vehicleFlags_[i] & kFree) continue;
    uint8_t* v = vehicleEntries_ + static_cast<size_t>(i) * game::kVehiclePoolEntrySize;
    const Vec2 move = MoveSpeedOf(v);
    const Vec3 p = PositionOf(v);
    const Vec3 moved{p.x + move.x * steps, p.y + move.y * steps, p.z + Get<float>(v, kMoveSpeed + 8) * steps};
    Put<float>(v, kPosition, moved.x);
    Put<float>(v, kPosition + 4, moved.y);
    Put<float>(v, kPosition + 8, moved.z);
    // The angle is turn speed times steps times turnEfficiency, in radians as cos and sin take it.
    const float turn = TurnSpeedOf(v) * steps * turnEfficiency;
    if (turn != 0.0f) {
      const float c = std::cos(turn), s = std::sin(turn);
      // The x and y of right, forward and up rotate together about the vertical axis, so the rows
      // stay at right angles.
      for (uint32_t axis : {kRight, kForward, kUp}) {
        const float x = Get<float>(v, axis), y = Get<float>(v, axis + 4);
        Put<float>(v, axis, x * c - y * s);
        Put<float>(v, axis + 4, y * c + x * s);
      }
    }
    for (int32_t k = 0; k < pedSlots_; ++k) {
      if (pedFlags_[k] & kFree) continue;
      uint8_t* ped = pedEntries_ + static_cast<size_t>(k) * game::kPedPoolEntrySize;
      // Only peds marked as in a vehicle and pointing at this one move with it, and they are put
      // at the vehicle's own position.
      if (!Get<uint8_t>(ped, kInVehicle) || Get<uint32_t>(ped, kPedVehicle) != game::AddrOf(v)) continue;
      Put<float>(ped, kPosition, moved.x);
      Put<float>(ped, kPosition + 4, moved.y);
      Put<float>(ped, kPosition + 8, moved.z);
    }
  }
  // Peds on foot walk by their own move speed.
  for (int32_t k = 0; k < pedSlots_; ++k) {
    if (pedFlags_[k] & kFree) continue;
    uint8_t* ped = pedEntries_ + static_cast<size_t>(k) * game::kPedPoolEntrySize;
    if (Get<uint8_t>(ped, kInVehicle)) continue;
    const Vec2 move = MoveSpeedOf(ped);
    // Peds on foot change only x and y; z stays as it was.
    Put<float>(ped, kPosition, Get<float>(ped, kPosition) + move.x * steps);
    Put<float>(ped, kPosition + 4, Get<float>(ped, kPosition + 4) + move.y * steps);
  }
}

TaxiStreet::BridgeStreet TaxiStreet::AddBridgeStreet() {
  BridgeStreet b{};
  // The cab and the player are turned to face east, with the player 6 m to the cab's right.
  Place(cab_, {0, 0, 0}, {1, 0});
  Place(player_, {0, -6, 0}, {1, 0});
  b.slowCar = AddVehicle(150, {40, 0, 0}, {1, 0});
  SetMoveSpeed(b.slowCar, {0.1f, 0});  // 5 m/s
  // The driver rides in the slow car the same way the traffic's driver does.
  b.slowDriver = AddPed(30, {40, 0, 0}, 4);
  SetDriver(b.slowCar, b.slowDriver);
  SeatIn(b.slowDriver, b.slowCar);
  b.parkedCar = AddVehicle(141, {120, -3.5f, 0}, {1, 0});
  b.crossingPed = AddPed(9, {30, -6, 0});
  SetMoveSpeed(b.crossingPed, {0, 0.03f});  // 1.5 m/s toward the road
  return b;
}

void TaxiStreet::AddRamp(float x0, float x1, float y0, float y1, float z0, float z1) {
  ramps_.push_back({x0, x1, y0, y1, z0, z1});
}

void TaxiStreet::AddHole(float x0, float x1, float y0, float y1) { holes_.push_back({x0, x1, y0, y1}); }

void TaxiStreet::AddBox(Vec3 lo, Vec3 hi, int16_t model, std::optional<Vec3> normal) {
  // Each box gets a building entity of its own, which is what a hit answers as the entity.
  auto* entity = static_cast<CEntity*>(game_.Allocate(sizeof(CEntity)));
  entity->modelIndex = model;
  entity->typeAndStatus = kEntityBuilding;
  boxes_.push_back({lo, hi, entity, normal});
}

std::optional<float> TaxiStreet::GroundAt(float x, float y) const {
  // A hole means no ground, even over a ramp. Otherwise the first ramp whose rectangle holds the
  // point answers, rising linearly in y: a ramp over y 0..10 from z 0 to 2 answers 1 at y 5, and a
  // ramp with y1 <= y0 answers z0.
  for (const Hole& h : holes_)
    if (x >= h.x0 && x <= h.x1 && y >= h.y0 && y <= h.y1) return std::nullopt;
  for (const Ramp& r : ramps_) {
    if (x < r.x0 || x > r.x1 || y < r.y0 || y > r.y1) continue;
    const float t = r.y1 > r.y0 ? (y - r.y0) / (r.y1 - r.y0) : 0.0f;
    return r.z0 + t * (r.z1 - r.z0);
  }
  // Everywhere else the ground lies flat at 0.
  return 0.0f;
}

// The nearest box the segment enters (a segment that starts inside a box
// does not hit it), by slabs.
bool TaxiStreet::LineOfSight(Vec3 from, Vec3 to, Vec3& point, Vec3& normal, CEntity*& entity) const {
  const float o[3] = {from.x, from.y, from.z};
  const float d[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
  // Hit fractions lie in 0..1 along the segment, so 2 means no hit yet.
  float best = 2.0f;
  for (const Box& box : boxes_) {
    const float lo[3] = {box.lo.x, box.lo.y, box.lo.z};
    const float hi[3] = {box.hi.x, box.hi.y, box.hi.z};
    float enter = -1e30f, leave = 1e30f;
    int32_t axis = -1;
    bool missed = false;
    for (int32_t a = 0; a < 3 && !missed; ++a) {
      // A segment with no extent on an axis misses when its start lies outside the box on that
      // axis; otherwise that axis is left out of the test.
      if (std::fabs(d[a]) < 1e-9f) {
        missed = o[a] < lo[a] || o[a] > hi[a];
        continue;
      }
      float t0 = (lo[a] - o[a]) / d[a];
      float t1 = (hi[a] - o[a]) / d[a];
      if (t0 > t1) std::swap(t0, t1);
      if (t0 > enter) {
        enter = t0;
        axis = a;
      }
      leave = std::min(leave, t1);
      // For example, from (0,0,0) to (10,0,0) into a box spanning x 4..6 (and y, z around 0), the
      // x slab gives enter 0.4 and leave 0.6, so the hit is at (4, 0, 0) with normal (-1, 0, 0).
      missed = enter > leave;
    }
    // axis stays -1 only when the segment has no length, and enter < 0 means the start is already
    // inside. A nearer earlier hit keeps its place.
    if (missed || axis < 0 || enter < 0.0f || enter > 1.0f || enter >= best) continue;
    best = enter;
    entity = box.entity;
    float n[3] = {0, 0, 0};
    n[axis] = d[axis] > 0 ? -1.0f : 1.0f;
    // A box's own normal, when given, replaces the face's normal.
    normal = box.normal ? *box.normal : Vec3{n[0], n[1], n[2]};
    point = {from.x + enter * d[0], from.y + enter * d[1], from.z + enter * d[2]};
  }
  // The outputs are left untouched when nothing is hit.
  return best <= 1.0f;
}

// ---- the cab's presentation

namespace {

constexpr int32_t kDriverModel = 28;
constexpr int32_t kCabModel = 188;
constexpr uint32_t kModelInfoBytes = 0x80;
constexpr uint32_t kFrontSeat = 0x68;
constexpr uint32_t kSteerAngle = 0x1EC;
constexpr uint32_t kRightFrontWheel = 0x398;
constexpr uint32_t kDeletingDestructorSlot = 2;
constexpr uint32_t kBlipCount = 75;
constexpr uint32_t kBlipSize = 56;

// The street's two model infos: slot 0 for model 28, slot 1 for model 188, and -1 for any other
// model.
int32_t ModelSlot(int32_t model) { return model == kDriverModel ? 0 : model == kCabModel ? 1 : -1; }

// Registers a fake at the address that answers with fallback when mine
// says so; otherwise a fake registered there before (the club world's, in
// the simulator) answers, or fallback when there is none.
template <class R, class... A>
void Chain(SyntheticGame& game, game::GameAddr at, const char* name,
           std::type_identity_t<std::function<bool(A...)>> mine,
           std::type_identity_t<std::function<R(A...)>> fallback) {
  game::seam::Entry previous;
  std::shared_ptr<std::function<R(A...)>> before;
  // The earlier fake is captured before RegisterFunction replaces it, and only when its signature
  // is exactly R(A...); otherwise it is dropped and fallback answers.
  if (game::seam::Find(at, previous) && *previous.signature == typeid(R(A...)))
    before = std::static_pointer_cast<std::function<R(A...)>>(previous.function);
  game.RegisterFunction<R(A...)>(
      at,
      [mine, fallback, before](A... args) -> R {
        if (mine(args...)) return fallback(args...);
        return before ? (*before)(args...) : fallback(args...);
      },
      name);
}

}  // namespace

void TaxiStreet::RegisterPresentationFakes() {
  // Models 28 and 188 in the game's model info table: the table the club
  // world already placed behind the streaming code's operand, or one of the
  // street's own.
  uint32_t table = game_.ReadU32(At(game::Sym::ModelInfoTableOperand));
  // The table holds kModelInfoCount 32-bit pointers, indexed by model.
  if (table == 0) {
    table = game::AddrOf(game_.Allocate(sizeof(uint32_t) * kModelInfoCount));
    game_.WriteU32(At(game::Sym::ModelInfoTableOperand), table);
  }
  modelInfos_ = static_cast<uint8_t*>(game_.Allocate(2 * kModelInfoBytes));
  auto* vtable = static_cast<uint32_t*>(game_.Allocate(8 * 4));
  // A fresh fake address serves as the RW-object routine of both infos.
  const auto rwObjectOf = static_cast<game::GameAddr>(game_.NewFakeFunctionAddress());
  // Both model infos share this vtable; only its RW-object slot holds a fake.
  vtable[kModelInfoRwObjectSlot] = rwObjectOf;
  void* rwObject = game_.Allocate(sizeof(game::RwObjectHeader));
  for (int32_t i = 0; i < 2; ++i) {
    Put<uint32_t>(modelInfos_ + i * kModelInfoBytes, 0, game::AddrOf(vtable));
    const int32_t model = i == 0 ? kDriverModel : kCabModel;
    // The entry at model times 4 points at the info, so model 28 leads to the first 0x80 bytes and
    // model 188 to the second.
    Put<uint32_t>(reinterpret_cast<void*>(static_cast<uintptr_t>(table)), 4u * static_cast<uint32_t>(model),
                  game::AddrOf(modelInfos_ + i * kModelInfoBytes));
  }
  // The cab's seat sits in the second info, at 0x68.
  SetCabFrontSeat({0.42f, -0.1f, 0.08f});
  game_.RegisterFunction<void*(CModelInfo*)>(
      rwObjectOf,
      [this, rwObject](CModelInfo* info) -> void* {
        // The info's position in modelInfos_ is its ModelSlot, so SetModelLoaded decides which
        // infos answer an RW object.
        const auto i = (reinterpret_cast<uint8_t*>(info) - modelInfos_) / kModelInfoBytes;
        return modelLoaded_[i] ? rwObject : nullptr;
      },
      "street model info RW object");

  Chain<void, int32_t, int32_t>(
      game_, At(game::Sym::StreamingRequestModel), "model request",
      [this](int32_t id, int32_t) {
        modelRequests.push_back(id);
        // Recorded, then left to the earlier fake, if there is one.
        return false;
      },
      [](int32_t, int32_t) {});

  // The peds AddPed makes: deleted through their vtable, which frees the slot.
  pedVtable_ = static_cast<uint32_t*>(game_.Allocate(8 * 4));
  // Only peds made through PopulationAddPed get this vtable; calling AddPed directly leaves offset
  // 0 as it is.
  const auto destructor = static_cast<game::GameAddr>(game_.NewFakeFunctionAddress());
  pedVtable_[kDeletingDestructorSlot] = destructor;
  game_.RegisterFunction<void*(CEntity*, uint32_t)>(
      destructor,
      [this](CEntity* entity, uint32_t) -> void* {
        ++deletions;
        // Deleting frees the pool slot and is counted in deletions.
        FreePed(reinterpret_cast<CPed*>(entity));
        return entity;
      },
      "ped deleting destructor");
  game_.RegisterFunction<CPed*(int32_t, int32_t, const game::RwV3d*, int32_t)>(
      At(game::Sym::PopulationAddPed),
      [this](int32_t pedType, int32_t model, const game::RwV3d* at, int32_t flags) -> CPed* {
        // addPedFails makes every call answer null. Each call is recorded, and failed ones are
        // recorded with a null ped.
        CPed* ped = addPedFails ? nullptr : AddPed(static_cast<int16_t>(model), {at->x, at->y, at->z}, pedType);
        if (ped) Put<uint32_t>(ped, 0, game::AddrOf(pedVtable_));
        addPedCalls.push_back({pedType, model, {at->x, at->y, at->z}, flags, ped});
        return ped;
      },
      "AddPed");
  Chain<void, CEntity*>(
      game_, At(game::Sym::WorldRemove), "world removal",
      [this](CEntity*) {
        ++worldRemovals;
        return false;
      },
      [](CEntity*) {});
  // Idle routines pass straight on to an earlier fake, or otherwise do nothing.
  for (game::Sym routine : {game::Sym::PedIdleRoutine1, game::Sym::PedIdleRoutine2, game::Sym::PedIdleRoutine3})
    Chain<void, CPed*>(
        game_, At(routine), "ped idle routine", [](CPed*) { return false; }, [](CPed*) {});
  game_.RegisterFunction<void(CPed*, CVehicle*, int32_t)>(
      At(game::Sym::PedSetUpInCarAnims), [this](CPed*, CVehicle*, int32_t) { ++inCarAnimSetUps; },
      "in-car animation set-up");
  game_.RegisterFunction<void(CEntity*)>(
      At(game::Sym::EntityAfterMove), [this](CEntity*) { ++afterMoves; }, "after-move routine");
  game_.RegisterFunction<void(game::RwObjectHeader*, float, bool)>(
      At(game::Sym::AnimClumpUpdate), [this](game::RwObjectHeader*, float, bool) { ++clumpUpdates; },
      "clump animation update");
  Chain<CAnimBlendAssociation*, game::RwObjectHeader*>(
      game_, At(game::Sym::AnimFirstAssociation), "first association",
      [this](game::RwObjectHeader* clump) {
        // True for a clump that has associations, so the street answers for those clumps and any
        // earlier fake answers for the rest.
        for (const auto& [owner, a] : associations_)
          if (owner == clump) return true;
        return false;
      },
      [this](game::RwObjectHeader* clump) -> CAnimBlendAssociation* {
        CAnimBlendAssociation* first = nullptr;
        for (const auto& [owner, a] : associations_)
          if (owner == clump) first = a;  // the newest
        return first;
      });

  // The same pad test as the press query, but not counted in padQueries.
  game_.RegisterFunction<uint32_t(CPad*)>(
      At(game::Sym::PadExitState),
      [this](CPad* pad) -> uint32_t { return static_cast<void*>(pad) == pad_ ? exitButton : 0; },
      "pad exit-button state query");

  // Clears all 75 blips of 56 bytes each.
  std::memset(game_.At(At(game::Sym::RadarBlips)), 0, kBlipCount * kBlipSize);
  // The cab is in the world with a clump of its own (no frame: nothing of
  // it is bounced).
  auto* clump = static_cast<game::RwObjectHeader*>(game_.Allocate(sizeof(game::RwObjectHeader)));
  clump->type = game::kRwClump;
  Put<uint32_t>(cab_, kRwObject, game::AddrOf(clump));
  Put<uint8_t>(cab_, 0x5C4, 4);  // all four wheels on the ground
}

void TaxiStreet::PreRenderCab() {
  constexpr uint32_t kPreRenderSlot = 12;
  // The pre-render slot is read from the automobile vtable in game memory, so whatever address is
  // written there at the time runs, with the cab as this.
  const uint32_t vtable = static_cast<uint32_t>(game::Resolve(game::Sym::AutomobileVtable));
  game::CallGameThis<void(CVehicle*)>(game_.ReadU32(vtable + 4 * kPreRenderSlot), cab_);
}

void TaxiStreet::SetModelLoaded(int32_t model, bool loaded) {
  const int32_t slot = ModelSlot(model);
  // Models other than 28 and 188 are ignored.
  if (slot >= 0) modelLoaded_[slot] = loaded;
}

void TaxiStreet::SetCabFrontSeat(Vec3 seat) {
  // The second info, the cab's.
  uint8_t* info = modelInfos_ + kModelInfoBytes;
  Put<float>(info, kFrontSeat, seat.x);
  Put<float>(info, kFrontSeat + 4, seat.y);
  Put<float>(info, kFrontSeat + 8, seat.z);
}

CAnimBlendAssociation* TaxiStreet::AddAssociation(CPed* ped, int16_t animation) {
  const void* clump = reinterpret_cast<const void*>(static_cast<uintptr_t>(Get<uint32_t>(ped, kRwObject)));
  auto* a = static_cast<CAnimBlendAssociation*>(game_.Allocate(sizeof(CAnimBlendAssociation)));
  a->vtable = static_cast<uint32_t>(At(game::Sym::AnimAssociationVtable));
  a->animId = animation;
  a->blendAmount = 1.0f;
  // The newest leads; its link reaches the one before.
  CAnimBlendAssociation* next = nullptr;
  // associations_ is kept in creation order, so the last match is the clump's newest association
  // before this one.
  for (const auto& [owner, other] : associations_)
    if (owner == clump) next = other;
  // The link field points at the previous association's link field (its address plus
  // kAnimLinkOffset), or 0 for the first. The chain therefore runs from newest to oldest.
  a->link = next ? game::AddrOf(next) + kAnimLinkOffset : 0;
  associations_.push_back({clump, a});
  return a;
}

CAnimBlendAssociation* TaxiStreet::AssociationOf(const CPed* ped, int16_t animation) const {
  const void* clump = reinterpret_cast<const void*>(static_cast<uintptr_t>(Get<uint32_t>(ped, kRwObject)));
  // The first match in creation order, which is the oldest association with that animation.
  for (const auto& [owner, a] : associations_)
    if (owner == clump && a->animId == animation) return a;
  return nullptr;
}

void TaxiStreet::SetRightFrontWheel(CVehicle* vehicle, float angle) {
  // Each call allocates a fresh frame and sets only its right row from the angle: an angle of 0
  // gives (1, 0, 0).
  auto* frame = static_cast<game::RwFrame*>(game_.Allocate(sizeof(game::RwFrame)));
  frame->modelling.right = {std::cos(angle), std::sin(angle), 0.0f};
  Put<uint32_t>(vehicle, kRightFrontWheel, game::AddrOf(frame));
}

int32_t TaxiStreet::HandleOf(const CVehicle* vehicle) const {
  const int32_t i = IndexOf(vehicle);
  // The handle is built from the slot index and the slot's current flag byte.
  return game::PoolHandle(i, vehicleFlags_[i]);
}

int32_t TaxiStreet::HandleOf(const CPed* ped) const {
  const int32_t i = IndexOf(ped);
  return game::PoolHandle(i, pedFlags_[i]);
}

float TaxiStreet::SteerAngleOf(const CVehicle* vehicle) { return Get<float>(vehicle, kSteerAngle); }
void TaxiStreet::SetSteerAngle(CVehicle* vehicle, float angle) { Put<float>(vehicle, kSteerAngle, angle); }

void TaxiStreet::SetBlip(int32_t index, int32_t type, int32_t handle, int16_t sprite, Vec2 at) {
  // index must lie below 75.
  uint8_t* entry = game_.At(At(game::Sym::RadarBlips) + static_cast<uint32_t>(index) * kBlipSize);
  Put<int32_t>(entry, 0x04, type);
  Put<int32_t>(entry, 0x08, handle);
  Put<float>(entry, 0x18, at.x);
  Put<float>(entry, 0x1C, at.y);
  // SetBlip sets byte 0x27 to 1; ClearBlip sets only that byte back to 0 and leaves the other
  // fields.
  Put<uint8_t>(entry, 0x27, 1);
  Put<int16_t>(entry, 0x34, sprite);
}

void TaxiStreet::ClearBlip(int32_t index) {
  Put<uint8_t>(game_.At(At(game::Sym::RadarBlips) + static_cast<uint32_t>(index) * kBlipSize), 0x27, 0);
}

}  // namespace sim
