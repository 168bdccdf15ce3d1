/*
 * Makes one try at putting a city car with a seated driver on a lane ahead of the player.
 * SpawnCityCar builds an Attempt, and its Run picks a slot, checks pool headroom and model
 * streaming, and finds a spawn point. It then makes a new car or resets a parked one, and hands
 * over to Place. Place joins the car to the road system, tries points along its lane, sets its
 * height on the road surface, checks the world and nearby traffic, and calls SeatDriver. Each
 * failure after the car was touched goes through RollBack, which hides car and driver in the slot,
 * and then bumps its own counter and writes a capped log line.
 */
#include "city/car_spawn.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "city/city_actors.h"
#include "city/city_drivers.h"
#include "city/city_hide.h"
#include "city/city_probes.h"
#include "city/rails.h"
#include "city/road_graph.h"
#include "city/spawn_area.h"
#include "city/spawn_point.h"
#include "city/state.h"
#include "club/crowd_game.h"
#include "club/ped_memory.h"
#include "club/records.h"
#include "core/log.h"
#include "game/binding.h"
#include "game/code.h"
#include "game/functions.h"
#include "game/pool.h"
#include "game/vehicle_fields.h"

namespace city {

namespace {

namespace f = game::fields;

// A new car needs 9 free vehicle pool entries and a new driver 31 free ped entries. A reused car,
// or a driver ped that still resolves, skips the matching check.
constexpr int32_t kVehicleHeadroom = 9;
constexpr int32_t kPedHeadroom = 31;
constexpr int32_t kFallbackDriver = 27;
constexpr int32_t kStreamFlags = 2;
constexpr uint8_t kCreatedByRandom = 2;
constexpr uint8_t kCreatedByMission = 3;
// A parked car below this health is retired rather than reused. The check only applies when the
// health layout probe passes; a repaired car is set to kRepairedHealth under the same probe.
constexpr float kUnfitHealth = 250.0f;
constexpr float kRepairedHealth = 1000.0f;
constexpr float kDriverLift = 1.04f;
constexpr int8_t kCruiseSpeed = 16;
constexpr float kSpeedLimit = 16.0f;
// kRoadBand is the furthest the chosen road hit may lie from the path height. kPlaceBand is how
// far PlaceAutomobileOnRoad may move the car off raise_ + road_. kUprightZ is the lowest
// placement.at.z that still counts as upright.
constexpr float kRoadBand = 3.0f;
constexpr float kPlaceBand = 0.35f;
constexpr float kUprightZ = 0.95f;
constexpr float kLaunchSpeed = 0.13333334f;  // per 1/50 s along the car's forward
// The rail curve's velocity is divided by this to give the car's starting moveSpeed.
constexpr float kRailSpeedDivisor = 60.0f;
// Another vehicle within 6 m of height blocks the spawn if it is within 8 m now, or will be after
// 50 steps of its current moveSpeed.
constexpr float kTrafficNear = 8.0f;
constexpr float kTrafficHeight = 6.0f;
// Each counter logs only its first N rejections; the counter itself keeps counting past that.
constexpr uint32_t kDeadEndLines = 10;
constexpr uint32_t kLaneLines = 20;
constexpr uint32_t kRoadLines = 5;
constexpr uint32_t kWheelLines = 10;
constexpr uint32_t kWorldLines = 10;
constexpr uint32_t kMovingLines = 10;

bool IsNode(int32_t n) { return n >= 0 && n < kPathNodeCount; }

// Counts the pool entries whose flag byte has the free bit, reading one byte of game memory per
// entry.
int32_t FreeEntries(const game::PoolView& pool) {
  int32_t free = 0;
  for (int32_t i = 0; i < pool.size; ++i)
    if (game::ReadGame<uint8_t>(pool.flags + static_cast<uintptr_t>(i)) & game::kPoolSlotFree) ++free;
  return free;
}

void SetShown(CEntity& e) {
  e.flags52 |= kEntityVisibleFlag;
  e.flags51 |= kEntityCollisionFlag;
}

void SetStatus(CEntity& e, uint8_t status) {
  // Keeps the type bits under kEntityTypeMask and puts the status above bit 3. For example, status
  // 4 becomes 32, OR'd with the type.
  e.typeAndStatus = static_cast<uint8_t>((e.typeAndStatus & kEntityTypeMask) | (status << 3));
}

void SetHeading(CEntity& e, float heading) { game::SetRotateZOnly(&e.placement, heading); }

// Applied once before the lane is sampled, and again after the driver is seated.
void Autopilot(CVehicle* car) {
  car->drivingStyle = 0;
  car->carMission = 1;
  car->cruiseSpeed = kCruiseSpeed;
  car->curveSpeed = kSpeedLimit;
}

// True only when the ped is marked in a vehicle and the ped and car point at each other.
// SeatDriver uses it both to skip unseating and as its final verdict.
bool PedDrives(const CPed* ped, const CVehicle* car) {
  return ped->inVehicle && ped->vehicle.get() == car && car->driver.get() == ped;
}

// One attempt, its slot, and what it has learned so far.
class Attempt {
 public:
  // The pools are read once in Run and are used by every later step of the same attempt.
  Attempt(CPed* player, uint64_t now) : player_(player), now_(now), city_(City()) {}
  bool Run();

 private:
  // Driver records follow the kCityWalkerCount walker records in CityActors, one per slot.
  club::ActorRecord& Driver(int32_t i) { return city_.CityActors[static_cast<size_t>(kCityWalkerCount + i)]; }
  bool ChooseSlot();
  bool Place();
  // Hides car and driver again and counts the rollback; the caller adds its
  // own counter and line.
  void RollBack() {
    HideCityCar(*slot_, *driver_);
    ++city_.counters.rollbacks;
  }
  // At both call sites the car was removed from the world before its height changed. This puts it
  // back at the chosen lane point and lane heading, and re-adds it before RollBack hides it.
  void PutBackAtLanePoint() {
    car_->entity.placement.pos = {q_.x, q_.y, q_.z};
    SetHeading(car_->entity, HeadingOfDirection(b_.x - a_.x, b_.y - a_.y));
    game::AddToWorld(&car_->entity);
  }
  bool SeatDriver();

  CPed* player_;
  uint64_t now_;
  CityState& city_;
  std::optional<game::PoolView> peds_, vehicles_;
  int32_t index_ = -1;
  CitySlot* slot_ = nullptr;
  club::ActorRecord* driver_ = nullptr;
  // Stays null when the slot's driver has no resolvable ped; SeatDriver then creates one.
  CPed* driverPed_ = nullptr;  // D's ped that still resolves, hidden
  CVehicle* car_ = nullptr;
  int32_t carModel_ = 0, driverModel_ = 0;
  // The spawn point found ahead of the player; SeatDriver also creates new drivers here.
  CityVec3 p_;
  // The lane point finally taken.
  CityVec3 q_;
  // The positions of the car's current and next road nodes after joining the road system.
  CityVec3 a_, b_;
  int32_t nodeA_ = -1, nodeB_ = -1;
  float heading_ = 0.0f;
  // raise_ is h_ when it is plausible, otherwise base_. road_ is the road surface z and span_ the
  // lane length. placeDz_ is how far physics placement left the car from raise_ + road_, kept for
  // the log.
  float h_ = 0.0f, base_ = 0.0f, raise_ = 0.0f, road_ = 0.0f, span_ = 0.0f, placeDz_ = 0.0f;
  bool onRail_ = false;
  int32_t curveMs_ = 0;
  WheelDrops wheels_;
};

// Takes the first slot whose car is absent or parked and whose driver is not shown. A parked car
// whose handle no longer resolves to it is skipped. An unfit one is retired and the search goes
// on. On success it fills index_, slot_, driver_ and driverPed_.
bool Attempt::ChooseSlot() {
  for (int32_t i = 0; i < kCitySlotCount; ++i) {
    CitySlot& slot = city_.CitySlots[static_cast<size_t>(i)];
    club::ActorRecord& d = Driver(i);
    const bool driverShown = d.ped && !d.removed;
    if ((slot.car && !slot.parked) || driverShown) continue;
    if (slot.car) {
      // A parked car the game took back is the upkeep's to drop.
      if (reinterpret_cast<CVehicle*>(vehicles_->Resolve(slot.handle)) != slot.car) continue;
      // Unfit means released, wrecked, or below kUnfitHealth when the health layout is known.
      const bool unfit = slot.released || EntityStatus(&slot.car->entity) == kEntityStatusWrecked ||
                         (ProbeVehicleHealthLayout() && slot.car->health < kUnfitHealth);
      if (unfit) {
        RetireCityCar(i, slot, d, "unfit for reuse");
        continue;
      }
    }
    index_ = i;
    slot_ = &slot;
    driver_ = &d;
    driverPed_ = ResolvedActorPed(d, *peds_);
    return true;
  }
  return false;
}

// Returns false only when nothing could be tried: no dispatch, too few actor records, unreadable
// pools or no slot. Every later stop returns true, with the slot untouched until the car is made
// or reused.
bool Attempt::Run() {
  if (!city_.CityDispatchInstalled) return false;
  if (city_.CityActors.size() < static_cast<size_t>(kCityActorCount)) return false;
  peds_ = game::ReadPedPool();
  vehicles_ = game::ReadVehiclePool();
  if (!peds_ || !vehicles_ || !ChooseSlot()) return false;

  if (!slot_->car && FreeEntries(*vehicles_) < kVehicleHeadroom) return true;
  if (!driverPed_ && FreeEntries(*peds_) < kPedHeadroom) return true;

  const uint32_t counter = city_.CityCarModelCounter;
  // A reused car keeps its model. Otherwise counter & 7 cycles the eight CityCarModels; counter 10
  // gives index 2. The counter only advances on a created car, so a failed try retries the same
  // model.
  carModel_ = slot_->car ? slot_->car->entity.modelIndex : CityCarModels[counter & 7];
  driverModel_ = driverPed_ ? driverPed_->entity.modelIndex : ChooseDriverModel(carModel_, counter, index_);
  // Both models are requested on every try. The attempt waits until both are loaded, and the next
  // try checks again.
  game::streaming::RequestModel(carModel_, kStreamFlags);
  game::streaming::RequestModel(driverModel_, kStreamFlags);
  if (!club::IsModelLoaded(carModel_) || !club::IsModelLoaded(driverModel_)) return true;

  if (!FindSpawnPointAhead(player_, true, p_, heading_)) return true;

  const bool reused = slot_->car != nullptr;
  car_ = slot_->car;
  if (!car_) {
    if (!game::HasAutomobileConstructor()) {
      if (!city_.constructorMissingLogged) {
        city_.constructorMissingLogged = true;
        core::LogLine("City traffic: automobile constructor not known for this build; no new city cars");
      }
      return true;
    }
    // Memory comes from the vehicle pool and is then constructed as a random-created automobile;
    // either failing ends the try.
    void* memory = game::AllocateVehicle(game::kVehiclePoolEntrySize);
    if (!memory) return true;
    car_ = game::ConstructAutomobile(memory, carModel_, kCreatedByRandom);
    if (!car_) return true;
  }

  *slot_ = CitySlot{};
  // The slot was just reset to defaults, so parked, released and other per-run fields start fresh.
  // Only the car, its pool handle and the spawn time are set here.
  slot_->car = car_;
  slot_->handle = vehicles_->HandleOf(reinterpret_cast<uintptr_t>(car_));
  slot_->spawnTime = now_;

  // Clears the placed and handbrake bits and zeroes spin, pedals, door use, the wheel values and
  // the last damager, so a reused car carries nothing over from its last run.
  f::Set<uint8_t>(car_, f::kVehicleFlags1FB, f::Get<uint8_t>(car_, f::kVehicleFlags1FB) & ~f::kPlacedBit);
  f::Set<uint8_t>(car_, f::kVehicleFlags1F9, f::Get<uint8_t>(car_, f::kVehicleFlags1F9) & ~f::kHandbrakeBit);
  car_->turnSpeed = {};
  f::Set<float>(car_, f::kVehicleGasPedal, 0.0f);
  f::Set<float>(car_, f::kVehicleBrakePedal, 0.0f);
  for (uint32_t k = 0; k < 3; ++k) f::Set<uint8_t>(car_, f::kVehicleDoorUse + k, 0);
  for (uint32_t w = 0; w < 4; ++w) {
    f::Set<float>(car_, f::kAutomobileWheelsA + 4 * w, 1.0f);
    f::Set<float>(car_, f::kAutomobileWheelsB + 4 * w, 1.0f);
    f::Set<float>(car_, f::kAutomobileWheelsC + 4 * w, 0.0f);
  }
  f::Set<uint32_t>(car_, f::kVehicleLastDamager, 0);

  // Repair is only done on reused cars and only when ProbeCarFix passes.
  if (reused && ProbeCarFix()) {
    game::RepairAutomobile(car_);
    if (ProbeVehicleHealthLayout()) car_->health = kRepairedHealth;
    ++city_.counters.carRepairs;
  }
  return Place();
}

// Starts with the car at the spawn point, raised, shown, in physics status, doors locked and in
// the world. All of this is needed before the game can join it to the road system.
bool Attempt::Place() {
  CEntity& e = car_->entity;
  SetHeading(e, heading_);
  e.placement.pos = {p_.x, p_.y, p_.z};
  h_ = game::VehicleHeightAboveRoad(car_);
  base_ = game::EntityBaseOffset(&e);
  // For example, h_ = 0.7 gives a raise of 0.7. A NaN h_, or h_ = 5, falls back to base_.
  raise_ = std::isfinite(h_) && h_ > 0.1f && h_ < 3.0f ? h_ : base_;
  e.placement.pos.z += raise_;
  SetShown(e);
  f::Set<uint8_t>(car_, f::kVehicleFlags1F9, f::Get<uint8_t>(car_, f::kVehicleFlags1F9) | f::kPlacedBit);
  car_->moveSpeed = {};
  SetStatus(e, kEntityStatusPhysics);
  f::Set<int32_t>(car_, f::kVehicleDoorLock, f::kDoorsLocked);
  game::AddToWorld(&e);

  // Joins twice. After the first pass the car is turned to face from node A to node B, and the
  // second pass re-reads the nodes with that heading. Each pass needs valid, distinct nodes at
  // least 0.1 m apart.
  for (int32_t join = 0; join < 2; ++join) {
    game::JoinCarWithRoadSystem(car_);
    nodeA_ = car_->currentNode;
    nodeB_ = car_->nextNode;
    const std::optional<CityVec3> a = IsNode(nodeA_) ? PathNodePosition(nodeA_) : std::nullopt;
    const std::optional<CityVec3> b = IsNode(nodeB_) ? PathNodePosition(nodeB_) : std::nullopt;
    // Compares the squared length with 0.01, which is 0.1 m. The negation also rejects NaN.
    if (!a || !b || nodeA_ == nodeB_ || !((b->x - a->x) * (b->x - a->x) + (b->y - a->y) * (b->y - a->y) >= 0.01f)) {
      RollBack();
      core::LogLine("City traffic parked: no road link");
      return true;
    }
    a_ = *a;
    b_ = *b;
    if (join == 0) SetHeading(e, HeadingOfDirection(b_.x - a_.x, b_.y - a_.y));
  }

  if (IsDeadEndPair(nodeA_, nodeB_)) {
    RollBack();
    if (++city_.counters.deadEndSpawnSkips <= kDeadEndLines)
      core::LogLine("City traffic spawn skipped: node ahead is a dead end nodes=%d>%d", nodeA_, nodeB_);
    return true;
  }

  Autopilot(car_);

  LanePoint start, end;
  // span_ is the lane's horizontal length between its end points, or 0 without them. The link pair
  // counts toward bad-link only when end points exist.
  const bool have = LaneEndPoints(car_, start, end);
  span_ = have ? std::sqrt((end.x - start.x) * (end.x - start.x) + (end.y - start.y) * (end.y - start.y)) : 0.0f;
  const int32_t link1 = car_->currentLink, link2 = car_->nextLink;
  const char* reason = LaneReason(have, span_, have ? BadLinkPairCount(link1, link2) : 0);
  // With rail spawning probed, the car starts on a curve. An invalid curve turns the verdict into
  // "curve" unless another reason came first.
  const bool rail = ProbeRailSpawnFunctions();
  RailDescriptor descriptor;
  if (rail && have) {
    descriptor = BuildRailCurve(car_);
    if (!reason && !descriptor.valid) reason = "curve";
  }

  bool taken = false;
  float chosenF = 0.0f;
  game::RwV3d speed{};
  // Tries 0.55, 0.75 and 0.35 of the lane in turn. A link-level reason ends the loop at once. A
  // point-level reason moves on to the next fraction, and the last one is logged. A curve point
  // failure sets "curve", which ends the loop on the next pass. For example, span 20 m at 0.55
  // gives a point 11 m from the start, at the mean node height.
  for (float fraction : SpawnLaneFractions) {
    if (reason && (std::string(reason) == "links" || std::string(reason) == "span" ||
                   std::string(reason) == "bad-link" || std::string(reason) == "curve"))
      break;
    CityVec3 q{start.x + fraction * (end.x - start.x), start.y + fraction * (end.y - start.y), (a_.z + b_.z) * 0.5f};
    if (rail) {
      game::RwV3d point{}, v{};
      if (!CurvePointAt(descriptor, fraction, point, v)) {
        reason = "curve";
        continue;
      }
      q.x = point.x;
      q.y = point.y;
      speed = v;
    }
    const game::RwV3d& pp = player_->entity.placement.pos;
    const float d = std::sqrt((q.x - pp.x) * (q.x - pp.x) + (q.y - pp.y) * (q.y - pp.y));
    const game::GameAddr camera = game::SceneCamera();
    // No camera counts as visible. A visible point is only taken at least 100 m from the player,
    // and a NaN distance counts as near.
    const bool visible = !camera || game::IsSphereInFrustum(camera, {{q.x, q.y, q.z + 0.5f}, 4.0f});
    if (visible && !(std::isfinite(d) && d >= 100.0f)) {
      reason = "visible";
      continue;
    }
    if (!IsClearOfCabs(q)) {
      reason = "cab-route";
      continue;
    }
    if (!IsCollisionLoadedAt(q)) {
      reason = "collision";
      continue;
    }
    if (!IsSpotClear(q, 6.0f, 12.0f, car_)) {
      reason = "spacing";
      continue;
    }
    if (!IsClearOfRecentSpawns(q, now_)) {
      reason = "recent-spawn";
      continue;
    }
    q_ = q;
    chosenF = fraction;
    taken = true;
    break;
  }
  if (!taken) {
    RollBack();
    if (++city_.counters.laneSkips <= kLaneLines)
      core::LogLine("City traffic spawn skipped: lane point rejected reason=%s have=%d span=%f", reason ? reason : "?",
                    have ? 1 : 0, static_cast<double>(span_));
    return true;
  }

  // The car is taken out of the world to move it. On rails it faces along the curve velocity,
  // otherwise along the lane.
  game::RemoveFromWorld(&e);
  e.placement.pos = {q_.x, q_.y, q_.z};
  SetHeading(e, rail ? HeadingOfDirection(speed.x, speed.y) : HeadingOfDirection(end.x - start.x, end.y - start.y));
  game::AddToWorld(&e);
  slot_->spawnLinkA = link1;
  slot_->spawnLinkB = link2;
  if (rail) {
    car_->curveTime = descriptor.curveTime;
    // Backdates curve entry by the fraction's share of curveTime, so the car starts partway along
    // the curve. For example, 4000 ms at 0.55 means entered 2200 ms ago.
    car_->curveEntered = static_cast<int32_t>(game::GameTimeMs()) -
                         static_cast<int32_t>(static_cast<float>(descriptor.curveTime) * chosenF);
    onRail_ = true;
    curveMs_ = descriptor.curveTime;
  }

  // The road under the car: the hit nearest the height of the path between
  // its two nodes, looking both up and down from it.
  const float abx = b_.x - a_.x, aby = b_.y - a_.y, abz = b_.z - a_.z;
  const float ab2 = abx * abx + aby * aby;
  const game::RwV3d& at = e.placement.pos;
  // Projects the car onto A→B in the XY plane and clamps to 0..1, with NaN counted as 0. At the
  // midpoint, t = 0.5 and pathZ is the mean of the node heights.
  float t = ab2 > 0.01f ? ((at.x - a_.x) * abx + (at.y - a_.y) * aby) / ab2 : 0.0f;
  t = std::clamp(std::isfinite(t) ? t : 0.0f, 0.0f, 1.0f);
  const float pathZ = a_.z + t * abz;
  game::WorldTestFlags groundOnly;  // buildings and dummies
  game::LineHit upHit{}, downHit{};
  CEntity* hitEntity = nullptr;
  const bool up = game::VerticalLineTest({at.x, at.y, pathZ}, 1000.0f, upHit, hitEntity, groundOnly);
  const bool down = game::VerticalLineTest({at.x, at.y, pathZ}, -1000.0f, downHit, hitEntity, groundOnly);
  // Rolls back when neither vertical test hit, or when the nearer hit is more than kRoadBand from
  // pathZ.
  if (!ChooseRoadHeight(up, upHit.position.z, down, downHit.position.z, pathZ, road_)) {
    RollBack();
    if (++city_.counters.spawnBlocked <= kRoadLines)
      core::LogLine("City traffic spawn skipped: no road surface near path height");
    return true;
  }

  game::RemoveFromWorld(&e);
  // On rails the car is re-added at the computed height in simple status, with the curve velocity
  // as its speed. Off rails PlaceAutomobileOnRoad runs while the car is still out of the world,
  // and its result is then checked.
  e.placement.pos.z = raise_ + road_;
  if (onRail_) {
    game::AddToWorld(&e);
    SetStatus(e, kEntityStatusSimple);
    car_->turnSpeed = {};
    car_->moveSpeed = {speed.x / kRailSpeedDivisor, speed.y / kRailSpeedDivisor, 0.0f};
  } else {
    game::PlaceAutomobileOnRoad(car_);
    car_->moveSpeed = {};
    car_->turnSpeed = {};
    const float z = e.placement.pos.z;
    const float upZ = e.placement.at.z;
    // Rejected if placement moved the car more than 0.35 m from the target, tilted it below 0.95
    // upright, or produced non-finite values.
    if (!std::isfinite(z) || std::fabs(z - (raise_ + road_)) > kPlaceBand || !std::isfinite(upZ) ||
        upZ < kUprightZ) {
      PutBackAtLanePoint();
      RollBack();
      if (++city_.counters.spawnBlocked <= kRoadLines)
        core::LogLine("City traffic spawn skipped: road placement failed z=%f road=%f", static_cast<double>(z),
                      static_cast<double>(road_));
      return true;
    }
    // Wheel drops are measured with a fresh height above the road. The log lists each drop, or
    // "none" for a wheel without a hit, in fl, fr, rl, rr order.
    wheels_ = MeasureWheelDrops(car_, game::VehicleHeightAboveRoad(car_));
    if (!AreWheelsOnRoad(wheels_)) {
      std::string list;
      for (size_t w = 0; w < 4; ++w) {
        char text[32];
        if (wheels_.hit[w])
          std::snprintf(text, sizeof text, "%f", static_cast<double>(wheels_.drop[w]));
        else
          std::snprintf(text, sizeof text, "none");
        if (w) list.append(",");
        list.append(text);
      }
      PutBackAtLanePoint();
      RollBack();
      // A wheel rejection counts in both wheelRejects and spawnBlocked, but its log lines are
      // capped by wheelRejects alone.
      ++city_.counters.wheelRejects;
      ++city_.counters.spawnBlocked;
      if (city_.counters.wheelRejects <= kWheelLines)
        core::LogLine("City traffic spawn skipped: wheel off road drops(fl,fr,rl,rr)=%s model=%d", list.c_str(),
                      carModel_);
      return true;
    }
    game::AddToWorld(&e);
    game::VehicleToPhysics(car_);
    // Only a car in physics gets a push along its forward (placement.up) at kLaunchSpeed.
    car_->moveSpeed = {e.placement.up.x * kLaunchSpeed, e.placement.up.y * kLaunchSpeed, 0.0f};
    placeDz_ = e.placement.pos.z - (raise_ + road_);
  }

  if (!IsCarClearOfWorld(car_)) {
    RollBack();
    if (++city_.counters.spawnBlocked <= kWorldLines)
      core::LogLine("City traffic spawn blocked by world collision model=%d", carModel_);
    return true;
  }

  // Checks every live vehicle that is visible or collidable. With moveSpeed.x 0.2, its projected
  // point lies 10 m further along x.
  for (int32_t i = 0; i < vehicles_->size; ++i) {
    const auto* other = vehicles_->Live<const CVehicle>(i);
    if (!other || other == car_) continue;
    if (!(other->entity.flags52 & kEntityVisibleFlag) && !(other->entity.flags51 & kEntityCollisionFlag)) continue;
    const game::RwV3d& o = other->entity.placement.pos;
    const game::RwV3d& c = e.placement.pos;
    if (!(std::fabs(o.z - c.z) < kTrafficHeight)) continue;
    const float now2 = (o.x - c.x) * (o.x - c.x) + (o.y - c.y) * (o.y - c.y);
    const float fx = o.x + 50.0f * other->moveSpeed.x, fy = o.y + 50.0f * other->moveSpeed.y;
    const float soon2 = (fx - c.x) * (fx - c.x) + (fy - c.y) * (fy - c.y);
    if (now2 < kTrafficNear * kTrafficNear || soon2 < kTrafficNear * kTrafficNear) {
      RollBack();
      if (++city_.counters.movingBlocks <= kMovingLines)
        core::LogLine("City traffic spawn blocked: vehicle at or heading into the spot model=%d", carModel_);
      return true;
    }
  }

  // SeatDriver runs last, after every placement check has passed, so a rollback for any earlier
  // reason never touches the driver ped.
  if (!SeatDriver()) {
    RollBack();
    core::LogLine("City traffic rolled back: driver not seated model=%d", carModel_);
    return true;
  }

  CheckDriverSeat(car_);
  Autopilot(car_);
  // The model counter advances only here, on a created car.
  ++city_.CityCarModelCounter;
  ++city_.counters.carsCreated;

  const game::RwMatrix& m = e.placement;
  // headingDot is the car's forward projected on A→B, near 1 when the car is aligned. The length
  // is floored at 0.01 so it never divides by zero.
  const float abLength = std::max(std::sqrt(abx * abx + aby * aby), 0.01f);
  const float headingDot = (abx * m.up.x + aby * m.up.y) / abLength;
  const CityVec3 position{m.pos.x, m.pos.y, m.pos.z};
  // A car on rails has no wheel drops measured and logs "0".
  std::string drops = "0";
  if (!onRail_) {
    drops.clear();
    for (size_t w = 0; w < 4; ++w) {
      char text[32];
      std::snprintf(text, sizeof text, "%s%f", w ? "," : "", static_cast<double>(wheels_.drop[w]));
      drops.append(text);
    }
  }
  core::LogLine(
      "City traffic created model=%d driverModel=%d slot=%d lane=1 laneSpan=%f midLink=0 z=%f heightAboveRoad=%f "
      "baseOffset=%f used=%f nodes=%d>%d headingDot=%f upZ=%f rail=%d curveMs=%d status=%d placeDz=%f "
      "nearestCar=%f wheelDrops=%s",
      carModel_, static_cast<int>(driver_->model), index_, static_cast<double>(span_), static_cast<double>(m.pos.z),
      static_cast<double>(h_), static_cast<double>(base_), static_cast<double>(raise_), nodeA_, nodeB_,
      static_cast<double>(headingDot), static_cast<double>(m.at.z), onRail_ ? 1 : 0, onRail_ ? curveMs_ : 0,
      EntityStatus(&e), static_cast<double>(onRail_ ? 0.0f : placeDz_),
      static_cast<double>(NearestVehicleDistance(position, car_)), drops.c_str());
  // Recorded here so later tries can reject points near it through IsClearOfRecentSpawns.
  NoteRecentSpawn(position, now_);
  return true;
}

// Without a resolved ped, a new one is added 1.04 m above the spawn point. An existing ped not
// already driving this car is pulled out of its old car and made idle. That car's driver is
// cleared only if its memory is readable and still points at the ped.
bool Attempt::SeatDriver() {
  CPed* ped = driverPed_;
  if (!ped) {
    const game::RwV3d at{p_.x, p_.y, p_.z + kDriverLift};
    ped = game::AddPed(4 + game::PedTypeOffsetOfModel(driverModel_), driverModel_, at, 0);
    // No ped to seat: the attempt rolls back without one.
    if (!ped) return false;
  } else {
    if (!PedDrives(ped, car_)) {
      PutOutPedFire(ped);
      CVehicle* was = ped->inVehicle ? ped->vehicle.get() : nullptr;
      if (was && game::IsReadableMemory(was, sizeof(CVehicle)) && was->driver.get() == ped) was->driver.raw = 0;
      ped->entity.flags53 &= static_cast<uint8_t>(~kEntityRemoveFlag);
      ped->inVehicle = 0;
      club::MakePedIdle(ped);
    }
    SetShown(ped->entity);
    game::AddToWorld(&ped->entity);
  }

  // The driver record is reset before it is filled, so no earlier field survives.
  club::AssignActorRecord(*driver_, club::ActorRecord{});
  driver_->ped = ped;
  driver_->handle = peds_->HandleOf(reinterpret_cast<uintptr_t>(ped));
  driver_->model = ped->entity.modelIndex;

  ped->byte160 = kCreatedByMission;
  *club::GetPedHealthPtr(ped) = 100.0f;
  ped->byte5DC = 0;
  // Each link is written and registered only when it differs, so a pair that is already linked is
  // not registered again.
  if (car_->driver.get() != ped) {
    car_->driver.set(ped);
    game::RegisterEntityReference(&ped->entity, reinterpret_cast<CEntity**>(&car_->driver));
  }
  if (ped->vehicle.get() != car_) {
    ped->vehicle.set(car_);
    game::RegisterEntityReference(&car_->entity, reinterpret_cast<CEntity**>(&ped->vehicle));
  }
  // Collision is turned off and the ped is moved onto the car by removing it from the world and
  // adding it back.
  ped->entity.flags51 &= static_cast<uint8_t>(~kEntityCollisionFlag);
  ped->inVehicle = 1;
  ped->pedState = f::kPedStateDriving;
  game::RemoveFromWorld(&ped->entity);
  ped->entity.placement.pos = car_->entity.placement.pos;
  game::AddToWorld(&ped->entity);
  game::PedSetUpInCarAnims(ped, car_, 1);
  // The attempt succeeds only if the two links and the in-vehicle flag agree at the end.
  return PedDrives(ped, car_);
}

}  // namespace

// Returns one class bit per model, with 1 for any model not listed; for example, 135 gives 4.
uint32_t CarModelClass(int32_t carModel) {
  switch (carModel) {
    case 140:
      return 2;
    case 135:
    case 151:
      return 4;
    case 141:
    case 145:
      return 8;
    case 152:
      return 16;
    default:
      return 1;
  }
}

// Starts at row (counter × 7 + slot × 3) mod the row count; counter 2 and slot 1 give row 17. It
// then scans forward, wrapping, for the first mask with the car's class bit, and falls back to
// kFallbackDriver when none has it.
int32_t ChooseDriverModel(int32_t carModel, uint32_t modelCounter, int32_t slot) {
  const uint32_t rows = static_cast<uint32_t>(CityDriverModels.size());
  const uint32_t start = (modelCounter * 7u + static_cast<uint32_t>(slot) * 3u) % rows;
  const uint32_t wanted = CarModelClass(carModel);
  for (uint32_t k = 0; k < rows; ++k) {
    const CityDriverModel& row = CityDriverModels[(start + k) % rows];
    if (row.mask & wanted) return row.model;
  }
  return kFallbackDriver;
}

// Checked in order: missing end points, then span (NaN counts as bad), then three or more bad
// links.
const char* LaneReason(bool have, float span, uint32_t badLinkCount) {
  if (!have) return "links";
  if (!std::isfinite(span) || span < 6.0f || span > 80.0f) return "span";
  if (badLinkCount >= 3) return "bad-link";
  return nullptr;
}

// NaN hits are ignored. For up 12.0, down 9.5 and path 10.0, the down hit is nearer, road = 9.5,
// and it is within 3 m, so the result is true. A hit out of band still writes road but returns
// false.
bool ChooseRoadHeight(bool upHit, float up, bool downHit, float down, float pathZ, float& road) {
  const bool upCounts = upHit && std::isfinite(up);
  const bool downCounts = downHit && std::isfinite(down);
  if (!upCounts && !downCounts) return false;
  if (upCounts && (!downCounts || std::fabs(up - pathZ) <= std::fabs(down - pathZ)))
    road = up;
  else
    road = down;
  return std::fabs(road - pathZ) <= kRoadBand;
}

// A null player tries nothing.
bool SpawnCityCar(CPed* player, uint64_t now) {
  if (!player) return false;
  Attempt attempt(player, now);
  return attempt.Run();
}

}  // namespace city
