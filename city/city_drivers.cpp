/*
 * Keeps each city slot's driver ped in step with its car. The driver for slot i is
 * CityActors[kCityWalkerCount + i], and every ped or car pointer is checked against its pool
 * handle before anything is written through it. CheckDriverSeat reseats a driver after its car's
 * control step. ReglueOrphanDrivers builds an OrphanView for every slot, picks Fine, Reglue or
 * Park, and acts only after the fault has lasted 500 ms, timed in OrphanTimer. ExtractCityDriver
 * puts a driver on its feet and hands it to the game's AI, while ParkOrphanDriver unlinks a driver
 * and hides it.
 */
#include "city/city_drivers.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "bounce/render_restore.h"
#include "city/car_trace.h"
#include "city/city_actors.h"
#include "city/city_hide.h"
#include "city/road_graph.h"
#include "city/state.h"
#include "club/club_security_game.h"
#include "club/ped_memory.h"
#include "core/log.h"
#include "game/functions.h"
#include "game/pool.h"
#include "platform/clock.h"

namespace city {

namespace {

// The pedState value that counts as driving.
constexpr int32_t kPedStateDriving = 50;
// The car's status once ExtractCityDriver has taken its driver out.
constexpr uint8_t kEntityStatusAbandoned = 4;
// The spawner marks its drivers with this created-by; 2 hands a ped to the
// game's own AI.
constexpr uint8_t kCreatedByCity = 3;
constexpr uint8_t kCreatedByGame = 2;
// The largest ped-to-car-centre distance that counts as near: 3.7 passes, 3.71 does not.
constexpr float kReglueReach = 3.7f;
constexpr float kDriftLogMetres = 0.5f;
constexpr uint32_t kDriftLines = 20;
constexpr uint32_t kOrphanLines = 30;
// How long a driver must stay out of step before it is re-glued or parked.
constexpr uint64_t kOrphanGraceMs = 500;
// Where a driver set on its feet stands: left of the car, just above the
// ground found under that point.
constexpr float kStepOutMetres = 2.2f;
// The ground search starts 2 m above the step-out point, and the ped is placed 1.04 m above the
// ground it finds.
constexpr float kGroundSearchAbove = 2.0f;
constexpr float kPedAboveGround = 1.04f;
constexpr int32_t kStepOutAnimGroup = 0;
constexpr int32_t kStepOutAnim = 3;
constexpr float kStepOutBlend = 1000.0f;

// Widens a float for the %f arguments of the log lines.
double D(float value) { return static_cast<double>(value); }

// Does not check the index; its callers check HasDriverActors first.
club::ActorRecord& DriverActor(CityState& city, int32_t slotIndex) {
  return city.CityActors[static_cast<size_t>(kCityWalkerCount + slotIndex)];
}

// Both CheckDriverSeat and ReglueOrphanDrivers return early when this is false, before they call
// DriverActor.
bool HasDriverActors(const CityState& city) { return city.CityActors.size() >= static_cast<size_t>(kCityActorCount); }

CVehicle* ResolvedSlotCar(const CitySlot& slot, const game::PoolView& vehicles) {
  if (!slot.car) return nullptr;
  return reinterpret_cast<CVehicle*>(vehicles.Resolve(slot.handle)) == slot.car ? slot.car : nullptr;
}

float Distance(const game::RwV3d& a, const game::RwV3d& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float PedCarDistance(const CPed* ped, const CVehicle* car) {
  if (!car) return std::numeric_limits<float>::infinity();
  return Distance(ped->entity.placement.pos, car->entity.placement.pos);
}

// All four must hold: a ped linked to the car but in any other state does not count as driving.
bool IsDrivingIn(const CPed* ped, const CVehicle* car) {
  return ped->inVehicle && ped->vehicle.get() == car && car->driver.get() == ped && ped->pedState == kPedStateDriving;
}

// Keeps the type bits under kEntityTypeMask and places the status from bit 3 up, so status 4 adds
// 0x20.
void SetStatus(CEntity& entity, uint8_t status) {
  entity.typeAndStatus = static_cast<uint8_t>((entity.typeAndStatus & kEntityTypeMask) | status << 3);
}

// Whatever the orphan pass found out about one slot's driver.
struct OrphanView {
  // Resolved through the slot's handle; null for an empty slot or a reused handle.
  CVehicle* car = nullptr;
  bool flagged = false;
  // The ped carries the city spawner's created-by mark.
  bool ours = false;
  bool inVehicle = false;
  bool driving = false;
  bool carParked = false;
  bool carVisible = false;
  bool vehicleIsCar = false;
  bool carDriver = false;
  // Stays infinite when there is no car, so Near() is false.
  float distance = std::numeric_limits<float>::infinity();

  bool Usable() const { return car && !carParked && carVisible; }
  bool Near() const { return IsWithinReglueReach(distance); }
};

enum class OrphanMode { Fine, Reglue, Park };

// Examples: a flagged ped is always parked. A driver driving its visible car 5 m from its centre
// is re-glued, and the same driver at 2 m is Fine. A seated ped whose car is parked or hidden is
// parked. A ped the city did not create and that sits in no vehicle is left Fine.
OrphanMode DecideOrphanMode(const OrphanView& v) {
  if (v.flagged) return OrphanMode::Park;
  if (v.Usable() && v.vehicleIsCar && v.inVehicle && v.carDriver && v.driving)
    return v.Near() ? OrphanMode::Fine : OrphanMode::Reglue;
  if ((v.ours || v.inVehicle) && (!v.Usable() || !v.vehicleIsCar || !v.Near())) return OrphanMode::Park;
  return OrphanMode::Fine;
}

// Checks the causes in order and names the first one that applies.
const char* ParkReason(const OrphanView& v) {
  if (v.flagged) return "flagged for removal (car deleted)";
  if (!v.car) return "car gone";
  if (v.carParked) return "car parked";
  if (!v.carVisible) return "car hidden";
  if (!v.vehicleIsCar) return "not in its car";
  if (!v.inVehicle) return "not seated";
  if (v.Near()) return "not driving";
  return "off its seat";
}

// The counter always rises, but CheckDriverSeat reseats only when the car is still a live,
// unparked slot car that this ped is driving. The log shares its 30-line budget with the park
// lines.
void Reglue(int32_t slotIndex, CPed* ped, CVehicle* car, float before) {
  CityState& city = City();
  CheckDriverSeat(car);
  ++city.counters.driverReglues;
  if (city.logCounts.orphans >= kOrphanLines) return;
  ++city.logCounts.orphans;
  core::LogLine(
      "City driver orphan: re-glued to its car (was %f m from the car centre, now %f m) slot=%d model=%d status=%d",
      D(before), D(PedCarDistance(ped, car)), slotIndex, car->entity.modelIndex, EntityStatus(&car->entity));
}

}  // namespace

bool IsPassengerOf(const CVehicle* car, const CPed* ped) {
  // A null car or null ped is never a passenger.
  if (!car || !ped) return false;
  for (const game::Ptr32<CPed>& seat : car->passengers)
    if (seat.get() == ped) return true;
  return false;
}

// A NaN or infinite distance fails.
bool IsWithinReglueReach(float distance) { return std::isfinite(distance) && distance <= kReglueReach; }

void CheckDriverSeat(CVehicle* car) {
  if (!car) return;
  CityState& city = City();
  const std::optional<game::PoolView> peds = game::ReadPedPool();
  const std::optional<game::PoolView> vehicles = game::ReadVehiclePool();
  if (!peds || !vehicles || !HasDriverActors(city)) return;
  int32_t slotIndex = -1;
  for (int32_t i = 0; i < kCitySlotCount; ++i) {
    const CitySlot& slot = city.CitySlots[static_cast<size_t>(i)];
    // Takes the first unparked slot whose handle still resolves to this car.
    if (slot.car == car && !slot.parked && ResolvedSlotCar(slot, *vehicles) == car) {
      slotIndex = i;
      break;
    }
  }
  if (slotIndex < 0) return;
  CitySlot& slot = city.CitySlots[static_cast<size_t>(slotIndex)];
  const club::ActorRecord& actor = DriverActor(city, slotIndex);
  if (!IsValidCityActor(actor, *peds)) return;
  CPed* ped = actor.ped;
  if (!IsDrivingIn(ped, car)) return;

  // Kept so the drift can be measured once the seat placement has moved the ped.
  const game::RwV3d before = ped->entity.placement.pos;
  game::PedPlaceInSeat(ped);
  // After the seat placement, the matrix and entity frame are rebuilt from the new placement
  // before the after-move call.
  game::UpdateMatrixRw(&ped->entity.placement);
  game::UpdateEntityRwFrame(&ped->entity);
  game::EntityAfterMove(&ped->entity);
  const float drift = Distance(before, ped->entity.placement.pos);
  ++city.counters.driverGlues;

  // A new driver is seated where the spawner put it; only a drift after
  // that first glue is the game's doing.
  if (std::isfinite(drift) && slot.driverSeatedOnce) {
    // Keeps the largest drift of the whole run, not per slot.
    if (drift > city.counters.driverMaxOffset) city.counters.driverMaxOffset = drift;
    if (drift > kDriftLogMetres && city.counters.driverOffsetLogs < kDriftLines) {
      ++city.counters.driverOffsetLogs;
      core::LogLine("City driver was off its seat by %f m slot=%d status=%d ageMs=%" PRIu64, D(drift), slotIndex,
                    EntityStatus(&car->entity), platform::TickCount64() - slot.spawnTime);
    }
  }
  // Set only after the drift check, so a slot's first glue never counts as drift.
  slot.driverSeatedOnce = true;
}

void ExtractCityDriver(int32_t slotIndex, CitySlot& slot, CVehicle* car, CPed* driver, CPed* player,
                       const char* why) {
  if (!car || !driver) return;
  CityState& city = City();
  bounce::RestoreRenderFrames();
  std::string line = "City driver extracted (";
  line += why;
  line += ")";
  line += DescribeCityCar(slotIndex, car, driver, player);
  core::WriteLogLine(line);

  // A driver found in neither the driver's seat nor a passenger seat still goes through every step
  // below.
  if (car->driver.get() == driver) {
    game::VehicleRemoveDriver(car);
    // The car is left stopped: cruise speed zero, engine flag cleared, status abandoned, and all
    // motion zeroed apart from a tiny downward speed.
    car->cruiseSpeed = 0;
    car->flags1F9 &= static_cast<uint8_t>(~kVehicleEngineOnFlag);
    SetStatus(car->entity, kEntityStatusAbandoned);
    car->moveSpeed = {0.0f, 0.0f, -0.00001f};
    car->turnSpeed = {0.0f, 0.0f, 0.0f};
  } else if (IsPassengerOf(car, driver)) {
    game::VehicleRemovePassenger(car, driver);
  }

  game::PedOutOfCarRoutine1(driver, 0);
  driver->entity.flags51 |= kEntityCollisionFlag;
  // The ped's car links, animation and state are cleared between the game's two out-of-car
  // routines.
  driver->inVehicle = 0;
  driver->pedState = kPedStateIdle;
  driver->vehicle.raw = 0;
  driver->animation.raw = 0;
  driver->previousState = 0;
  driver->moveSpeed = {0.0f, 0.0f, 0.0f};
  game::PedOutOfCarRoutine2(driver);
  driver->moveState = 0;
  // The game's blend follows the clump; a ped without one has nothing to
  // blend onto.
  if (driver->entity.rwObject)
    game::anim::Blend(driver->entity.rwObject.get(), kStepOutAnimGroup, kStepOutAnim, kStepOutBlend);

  const CEntity& body = car->entity;
  // Steps along the negative right vector: at position (10,20,5) with right (1,0,0), this gives
  // (7.8,20,5).
  game::RwV3d at{body.placement.pos.x - kStepOutMetres * body.placement.right.x,
                 body.placement.pos.y - kStepOutMetres * body.placement.right.y,
                 body.placement.pos.z - kStepOutMetres * body.placement.right.z};
  bool found = false;
  const float ground = game::FindGroundZ(at.x, at.y, at.z + kGroundSearchAbove, &found);
  // If the ground is found at 4.0, z becomes 5.04; if not, the point stays at the height of the
  // car's centre.
  if (found && std::isfinite(ground)) at.z = ground + kPedAboveGround;
  driver->entity.flags52 |= kEntityVisibleFlag;
  club::MovePedTo(driver, {at.x, at.y, at.z});

  club::MakePedIdle(driver);
  driver->byte160 = kCreatedByGame;
  // Picks a random wander direction from 0 to 7.
  game::PedSetWanderDirection(driver, static_cast<int32_t>(CityRandom() & 7));
  ++city.counters.driverExtractions;
  slot.ghostSince = 0;
  core::LogLine("City driver extraction done npcInCar=%d npcState=%d npcBy=%d carDriver=%s status=%d",
                driver->inVehicle, driver->pedState, driver->byte160, car->driver ? "set" : "none",
                EntityStatus(&car->entity));
}

void ReglueOrphanDrivers(uint64_t now) {
  CityState& city = City();
  const std::optional<game::PoolView> peds = game::ReadPedPool();
  const std::optional<game::PoolView> vehicles = game::ReadVehiclePool();
  if (!peds || !vehicles || !HasDriverActors(city)) return;
  for (int32_t i = 0; i < kCitySlotCount; ++i) {
    // Holds 0 while the driver is in step, or the time it was first seen out of step.
    uint64_t& timer = city.OrphanTimer[static_cast<size_t>(i)];
    club::ActorRecord& actor = DriverActor(city, i);
    // An actor without a resolvable ped has its timer reset, so a later fault starts a new grace
    // period.
    if (!IsValidCityActor(actor, *peds)) {
      timer = 0;
      continue;
    }
    CPed* ped = actor.ped;
    const CitySlot& slot = city.CitySlots[static_cast<size_t>(i)];
    OrphanView v;
    v.car = ResolvedSlotCar(slot, *vehicles);
    v.flagged = (ped->entity.flags53 & kEntityRemoveFlag) != 0;
    v.ours = ped->byte160 == kCreatedByCity;
    v.inVehicle = ped->inVehicle != 0;
    v.driving = ped->pedState == kPedStateDriving;
    v.carParked = slot.parked;
    v.carVisible = v.car && (v.car->entity.flags52 & kEntityVisibleFlag) != 0;
    v.vehicleIsCar = v.car && ped->vehicle.get() == v.car;
    v.carDriver = v.car && v.car->driver.get() == ped;
    v.distance = PedCarDistance(ped, v.car);

    const OrphanMode mode = DecideOrphanMode(v);
    if (mode == OrphanMode::Fine) {
      timer = 0;
      continue;
    }
    // Example: a fault first seen at 1000 ms is not acted on at 1499 ms, but is at 1500 ms.
    if (timer == 0) {
      timer = now;
      continue;
    }
    if (now - timer < kOrphanGraceMs) continue;
    // Reset before acting, so another action needs another full 500 ms.
    timer = 0;
    if (mode == OrphanMode::Reglue)
      Reglue(i, ped, v.car, v.distance);
    else
      ParkOrphanDriver(i, actor, ParkReason(v), v.car);
  }
}

void ParkOrphanDriver(int32_t slotIndex, club::ActorRecord& driver, const char* reason, CVehicle* slotCar) {
  const std::optional<game::PoolView> peds = game::ReadPedPool();
  // A ped pointer whose handle no longer resolves may be another ped by
  // now; nothing is written through it.
  if (!peds || !ResolvedActorPed(driver, *peds)) return;
  CPed* ped = driver.ped;
  CityState& city = City();

  CVehicle* vehicle = ped->vehicle.get();
  const std::optional<game::PoolView> vehicles = game::ReadVehiclePool();
  // The vehicle's seats are written only when the pool still has a handle for that vehicle.
  const bool pooled =
      vehicle && vehicles && vehicles->HandleOf(reinterpret_cast<uintptr_t>(vehicle)) >= 0;
  if (pooled) {
    if (vehicle->driver.get() == ped) vehicle->driver.raw = 0;
    for (game::Ptr32<CPed>& seat : vehicle->passengers) {
      if (seat.get() != ped) continue;
      seat.raw = 0;
      // The passenger count is lowered only while it is above zero, so it never goes negative.
      if (vehicle->passengerCount > 0) --vehicle->passengerCount;
    }
  }
  // The slot's car can still name this ped as its driver even after the ped has moved to another
  // vehicle, so it is cleared separately.
  if (slotCar && slotCar != vehicle && slotCar->driver.get() == ped) slotCar->driver.raw = 0;
  ++city.counters.driverOrphans;

  if (city.logCounts.orphans < kOrphanLines) {
    ++city.logCounts.orphans;
    const game::RwV3d& p = ped->entity.placement.pos;
    // Sixteen characters hold any int model index and the terminator.
    char slotCarText[16] = "none";
    if (slotCar) std::snprintf(slotCarText, sizeof(slotCarText), "%d", slotCar->entity.modelIndex);
    core::LogLine(
        "City driver orphan: parked (%s) slot=%d model=%d pos=%f,%f,%f state=%d by=%d inCar=%d removeFlag=%d "
        "vehicle=%s slotCar=%s hp=%f",
        reason, slotIndex, ped->entity.modelIndex, D(p.x), D(p.y), D(p.z), ped->pedState, ped->byte160, ped->inVehicle,
        (ped->entity.flags53 & kEntityRemoveFlag) ? 1 : 0, !vehicle ? "none" : (pooled ? "pooled" : "stale"),
        slotCarText, D(*club::GetPedHealthPtr(ped)));
  }

  // The remove flag and every car link are cleared first, so the hidden ped carries no link to any
  // vehicle.
  ped->entity.flags53 &= static_cast<uint8_t>(~kEntityRemoveFlag);
  ped->inVehicle = 0;
  ped->vehicle.raw = 0;
  ped->animation.raw = 0;
  // Hidden, not deleted: the ped stays in the pool for a later spawn.
  HideCityActor(driver);
}

}  // namespace city
