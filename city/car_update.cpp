/*
 * Runs the per-frame pass over the city slots: for each live, unparked car whose pool handle still
 * resolves to it, the car is traced, its contacts are watched, and the settle check runs once 500
 * ms after spawn. While a car is unreleased, the release decision either keeps it the city's,
 * which skips the rest of the pass, or releases it. Released cars then go through driver handling,
 * the player-car fix, the burn-out explosion and the watch line, starting on the frame of the
 * release. A SlotView gives every helper the same picture of one slot per frame. The decision
 * functions work on plain fact structs, so their rules can be read apart from the memory reads
 * that fill them.
 */
#include "city/car_update.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "city/car_contacts.h"
#include "city/city_actors.h"
#include "city/city_hide.h"
#include "city/city_probes.h"
#include "city/car_trace.h"
#include "city/city_drivers.h"
#include "city/cab_yield.h"
#include "city/reverse_guard.h"
#include "city/spawn_area.h"
#include "city/state.h"
#include "city/vehicles_ahead.h"
#include "club/ped_memory.h"
#include "core/log.h"
#include "game/binding.h"
#include "game/code.h"
#include "game/functions.h"
#include "game/pool.h"

namespace city {

namespace {

constexpr uint64_t kSettleAfterMs = 500;
constexpr float kSettleSpeedZ = 0.15f;  // per 1/50 s: 7.5 m/s
// With fewer than two wheels down, an up z below this fails the settle check.
constexpr float kSettleUpright = 0.9f;
constexpr int32_t kSettleWheels = 2;
// Link indices at or above this are not recorded as bad pairs.
constexpr int32_t kCarPathLinks = 3500;
// Health below this counts as damaged for the release and is one of the conditions for the
// burn-out explosion.
constexpr float kDamagedHealth = 250.0f;
constexpr uint64_t kGhostMs = 6000;
// Together with the one-second line spacing, this gives up to twelve watch lines after each
// release.
constexpr uint64_t kWatchMs = 12000;
constexpr uint64_t kWatchLineMs = 1000;
// Caps the log lines per slot; the fixes themselves go on past the cap.
constexpr int32_t kPlayerFixLines = 8;
// The car's blowUpTimer must pass this before the city explodes it.
constexpr float kBurnOutTimerMs = 5000.0f;

constexpr int32_t kPedStateDriving = 50;
constexpr int32_t kObjectiveLeaveCar = 16;
constexpr int32_t kObjectiveEnterAsPassenger = 17;
constexpr int32_t kObjectiveEnterAsDriver = 18;
constexpr int32_t kObjectiveLeaveCarOther = 38;
// The created-by byte of a city driver, and of a ped the game's own AI runs.
constexpr uint8_t kCreatedByCity = 3;
constexpr uint8_t kCreatedByGame = 2;

int32_t Objective(const CPed* ped) { return static_cast<int32_t>(ped->word164); }
bool WantsOut(int32_t objective) { return objective == kObjectiveLeaveCar || objective == kObjectiveLeaveCarOther; }

void SetStatus(CVehicle* car, uint8_t status) {
  // Status occupies the bits from bit 3 upward while the type bits under kEntityTypeMask are kept;
  // for example, status 4 shifted left by 3 gives 32, which is then ORed with the kept type bits.
  car->entity.typeAndStatus = static_cast<uint8_t>(status << 3 | (car->entity.typeAndStatus & kEntityTypeMask));
}

// Counts the driver seat as well as the passenger seats; IsPassenger below checks the passenger
// seats alone.
bool SitsInASeat(const CPed* ped, const CVehicle* car) {
  if (car->driver.get() == ped) return true;
  for (const auto& seat : car->passengers)
    if (seat.get() == ped) return true;
  return false;
}

bool IsPassenger(const CPed* ped, const CVehicle* car) {
  for (const auto& seat : car->passengers)
    if (seat.get() == ped) return true;
  return false;
}

// A line that ends with the car's description; written whole, however long
// the description.
void LogWithTail(const char* head, const std::string& tail) {
  std::string line(head);
  line.append(tail);
  core::WriteLogLine(line);
}

// What the pass knows about one slot this frame.
struct SlotView {
  int32_t index;
  CitySlot& slot;
  CVehicle* car;
  CPed* driver;  // the slot's driver ped when it resolves and is not hidden
  CPed* player;
  uint64_t now;
  bool healthKnown;

  std::string Describe() const { return DescribeCityCar(index, car, driver, player); }
  bool DriverInCar() const { return PedSitsIn(driver, car); }
};

// True when the car failed and was taken off the street.
bool SettleCheck(const SlotView& v) {
  CitySlot& slot = v.slot;
  // settled is set before the test, so each car is checked at most once, on its first unreleased
  // frame that is at least 500 ms old.
  if (slot.settled || slot.released || v.now - slot.spawnTime < kSettleAfterMs) return false;
  slot.settled = true;
  CVehicle* car = v.car;
  const float upZ = car->entity.placement.at.z;
  const float rightZ = car->entity.placement.right.z;
  const float speedZ = car->moveSpeed.z;
  const int32_t wheels = reinterpret_cast<const CAutomobile*>(car)->wheelsOnGround;
  if (!FailsSettle(upZ, speedZ, wheels)) return false;
  CityState& city = City();
  ++city.counters.settleRollbacks;
  // Counting the spawn's link pair makes repeated failures between the same two links show in the
  // fails= figure.
  const int32_t a = slot.spawnLinkA, b = slot.spawnLinkB;
  RecordBadLinkPair(a, b);
  char head[224];
  std::snprintf(head, sizeof(head),
                "City traffic spawn rolled back after settle: upZ=%f rightZ=%f wheels=%d speedZ=%f links=%d>%d "
                "fails=%" PRIu32,
                static_cast<double>(upZ), static_cast<double>(rightZ), wheels, static_cast<double>(speedZ), a, b,
                BadLinkPairCount(a, b));
  LogWithTail(head, v.Describe());
  car->moveSpeed = {};
  car->turnSpeed = {};
  // The actor table holds the walkers first and then one record per slot, so slot i's driver
  // record sits at kCityWalkerCount + i.
  RetireCityCar(v.index, slot, city.CityActors[static_cast<size_t>(kCityWalkerCount + v.index)],
                "failed settle check");
  return true;
}

ReleaseFacts GatherReleaseFacts(const SlotView& v) {
  const CVehicle* car = v.car;
  const CPed* player = v.player;
  CPed* driver = v.driver;
  ReleaseFacts f;
  if (player) {
    f.playerDrives = car->driver.get() == player;
    f.playerRides = IsPassenger(player, car);
    const int32_t objective = Objective(player);
    // The player counts as entering when its vehicle already is this car, or when it has an enter
    // objective aimed at this car through otherVehicle.
    f.playerEnters = player->vehicle.get() == car ||
                     ((objective == kObjectiveEnterAsDriver || objective == kObjectiveEnterAsPassenger) &&
                      player->otherVehicle.get() == car);
  }
  f.doorLocked = car->doorLock == kDoorLockCityCar;
  f.someoneGetsIn = car->pedsGettingIn != 0 || car->gettingInFlags != 0;
  f.jacked = (car->flags1FB & kVehicleJackedFlag) != 0;
  // A wrecked status counts on its own, but health counts only when the layout probe succeeded.
  f.damaged = EntityStatus(&car->entity) == kEntityStatusWrecked || (v.healthKnown && car->health < kDamagedHealth);
  f.hasDriver = driver != nullptr;
  if (driver) {
    // Written as !(h > 0) so that a NaN health also counts as dead.
    f.driverDead = !(*club::GetPedHealthPtr(driver) > 0.0f);
    f.driverSeated = v.DriverInCar() && car->driver.get() == driver;
    f.driverState = driver->pedState;
    f.driverObjective = Objective(driver);
  }
  f.passengers = car->passengerCount != 0;
  return f;
}

void Release(const SlotView& v, int32_t reason) {
  CitySlot& slot = v.slot;
  slot.releaseReason = reason;
  slot.releaseTime = v.now;
  slot.released = true;
  // Setting the watch end and zeroing nextWatchLine arms WatchRelease, which writes its first line
  // on this same frame because the pass calls it right after.
  slot.releaseWatchEnd = v.now + kWatchMs;
  slot.nextWatchLine = 0;
  AbortReverseOnRelease(v.index, slot, v.car);
  ++City().counters.releasesTotal;
  char head[64];
  std::snprintf(head, sizeof(head), "City traffic released reason=%s", ReleaseReasonText(reason));
  LogWithTail(head, v.Describe());
}

void HandleDriver(const SlotView& v) {
  CPed* driver = v.driver;
  if (!driver) return;
  CitySlot& slot = v.slot;
  CVehicle* car = v.car;
  DriverFacts f;
  f.alive = *club::GetPedHealthPtr(driver) > 0.0f;
  f.inCar = v.DriverInCar();
  f.wrecked = EntityStatus(&car->entity) == kEntityStatusWrecked;
  f.state = driver->pedState;
  f.objective = Objective(driver);
  f.createdBy = driver->byte160;
  // A ghost is a driver whose in-vehicle flag claims this car while it sits in none of the car's
  // seats.
  const bool ghost = UpdateGhostTimer(slot.ghostSince, f.inCar, SitsInASeat(driver, car), v.now);
  switch (DecideDriverAction(f, ghost)) {
    case DriverAction::ExtractGhost:
      ExtractCityDriver(v.index, slot, car, driver, v.player, "ghost");
      break;
    case DriverAction::ExtractLeaving:
      ExtractCityDriver(v.index, slot, car, driver, v.player, "leave objective");
      break;
    case DriverAction::RestoreStockAi:
      // Setting created-by from 3 to 2 hands the ped to the game's own AI.
      driver->byte160 = kCreatedByGame;
      ++City().counters.driverAiRestores;
      LogWithTail("City driver stock AI restored (created-by 3->2)", v.Describe());
      break;
    case DriverAction::None:
      break;
  }
  // Read afresh: the extraction may have taken the driver out.
  const bool stillDriving = v.DriverInCar() && car->driver.get() == driver;
  // A dead driver still seated in a car in physics status has its gas cut and the car set to
  // abandoned; the log line comes only once per slot.
  if (stillDriving && !(*club::GetPedHealthPtr(driver) > 0.0f) &&
      EntityStatus(&car->entity) == kEntityStatusPhysics) {
    car->gasPedal = 0.0f;
    SetStatus(car, kEntityStatusAbandoned);
    if (!slot.driverDeadLogged) {
      slot.driverDeadLogged = true;
      LogWithTail("City dead driver: car abandoned", v.Describe());
    }
  }
}

// A city car the player drives keeps none of the city's marks: not on its
// rails, not being jacked, no stale getting-out flags.
void FixPlayerCar(const SlotView& v) {
  CPed* player = v.player;
  CVehicle* car = v.car;
  // Acts only when the player is seated as this car's driver and is in the driving state.
  if (!player || car->driver.get() != player || !PedSitsIn(player, car) || player->pedState != kPedStateDriving)
    return;
  const uint8_t oldStatus = EntityStatus(&car->entity);
  const bool oldJacked = (car->flags1FB & kVehicleJackedFlag) != 0;
  bool changed = false;
  // Only these three statuses are switched to player status; any other status, such as wrecked, is
  // left as it is.
  if (oldStatus == kEntityStatusSimple || oldStatus == kEntityStatusPhysics || oldStatus == kEntityStatusAbandoned) {
    SetStatus(car, kEntityStatusPlayer);
    changed = true;
  }
  if (oldJacked) {
    car->flags1FB = static_cast<uint8_t>(car->flags1FB & ~kVehicleJackedFlag);
    changed = true;
  }
  // The handbrake and brake are cleared only when the status or the jacked flag actually changed.
  if (changed) {
    car->flags1F9 = static_cast<uint8_t>(car->flags1F9 & ~kVehicleHandbrakeFlag);
    car->brakePedal = 0.0f;
  }
  bool fixed = changed;
  // Stale getting-out flags are cleared only when nobody rides as a passenger and the slot's
  // driver does not sit in the car.
  if (car->gettingOutFlags != 0 && car->passengerCount == 0 && !v.DriverInCar()) {
    car->gettingOutFlags = 0;
    fixed = true;
  }
  if (!fixed || v.slot.playerFixes >= kPlayerFixLines) return;
  ++v.slot.playerFixes;
  char head[80];
  std::snprintf(head, sizeof(head), "City player car state fixed oldStatus=%d oldJacked=%d", oldStatus,
                oldJacked ? 1 : 0);
  LogWithTail(head, v.Describe());
}

void WatchRelease(const SlotView& v) {
  CitySlot& slot = v.slot;
  // Writes at most one line every 1000 ms until 12000 ms after the release.
  if (v.now >= slot.releaseWatchEnd || v.now < slot.nextWatchLine) return;
  slot.nextWatchLine = v.now + kWatchLineMs;
  LogWithTail("City release watch", v.Describe());
}

// The car's own BlowUpCar, read from its vtable. The entry is called only
// when it points into the game's code: a vtable another module rewrote, or
// a car whose vtable is not a vehicle's, must not send the game thread
// anywhere else. 0 when the vtable is unreadable or the entry fails that test.
game::GameAddr BlowUpCarOf(const CVehicle* car) {
  if (!car->entity.vtable) return 0;
  const uintptr_t at = game::VtableSlotAddress(car->entity.vtable, kBlowUpCarSlot);
  // The vtable entry is a 32-bit address, so four readable bytes are needed.
  if (!game::IsReadableMemory(reinterpret_cast<const void*>(at), 4)) return 0;
  const game::GameAddr entry = game::ReadGame<uint32_t>(at);
  return game::IsGameCodeAddress(entry) ? entry : 0;
}

}  // namespace

// ghostSince is 0 while not timing and is started by the first ghost frame; for example, a start
// at 10000 returns true from 16001 on, and any frame in a seat or out of the car resets it.
bool UpdateGhostTimer(uint64_t& ghostSince, bool inCar, bool inASeat, uint64_t now) {
  if (!inCar || inASeat) {
    ghostSince = 0;
    return false;
  }
  if (ghostSince == 0) ghostSince = now;
  return now - ghostSince > kGhostMs;
}

DriverAction DecideDriverAction(const DriverFacts& f, bool ghost) {
  const bool driving = f.state == kPedStateDriving;
  // Extraction needs a live, driving driver in a car that is not wrecked; when the driver is both
  // a ghost and wants out, ghost is reported.
  if (f.alive && f.inCar && !f.wrecked && driving && (ghost || WantsOut(f.objective)))
    return ghost ? DriverAction::ExtractGhost : DriverAction::ExtractLeaving;
  // Not reached by a driver that is being extracted.
  if (f.createdBy == kCreatedByCity && f.alive && (!f.inCar || !driving)) return DriverAction::RestoreStockAi;
  return DriverAction::None;
}

int32_t DecideRelease(const ReleaseFacts& f) {
  // The checks run in order and the first match wins: the player in a seat releases the car even
  // when it is locked, while entering, someone getting in or a jacking release it only when the
  // spawner's lock is off.
  if (f.playerDrives || f.playerRides) return kReleasePlayer;
  if (!f.doorLocked && (f.playerEnters || f.someoneGetsIn || f.jacked)) return kReleasePlayer;
  if (f.damaged) return kReleaseDamaged;
  if (!f.hasDriver) return kReleaseDriverGone;
  if (f.driverDead) return kReleaseDriverDead;
  // A car is kept only with a seated, driving driver that does not want out and no passengers; any
  // other case with a live driver falls to driver-gone.
  if (f.driverSeated && f.driverState == kPedStateDriving && !WantsOut(f.driverObjective) && !f.passengers)
    return kReleaseKept;
  return kReleaseDriverGone;
}

bool FailsSettle(float upZ, float speedZ, int32_t wheelsOnGround) {
  // A NaN or infinite reading always fails, before the limits are looked at.
  if (!std::isfinite(upZ) || !std::isfinite(speedZ)) return true;
  if (std::fabs(speedZ) > kSettleSpeedZ) return true;
  // Both conditions must hold: for example, one wheel down with up z 0.95 passes, and so do two
  // wheels with up z 0.5.
  return wheelsOnGround < kSettleWheels && upZ < kSettleUpright;
}

uint32_t RecordBadLinkPair(int32_t a, int32_t b) {
  // Out-of-range links return 0 and add nothing to the list.
  if (a < 0 || a >= kCarPathLinks || b < 0 || b >= kCarPathLinks) return 0;
  std::vector<BadLinkPair>& pairs = City().badLinkPairs;
  // The search is linear and keeps the order of the links, so the pairs a>b and b>a are counted
  // apart.
  for (BadLinkPair& pair : pairs)
    if (pair.a == static_cast<uint32_t>(a) && pair.b == static_cast<uint32_t>(b)) return ++pair.count;
  pairs.push_back({static_cast<uint32_t>(a), static_cast<uint32_t>(b), 1});
  return 1;
}

void HandleBurntOutCarExplosion(int32_t slotIndex, CVehicle* car, CPed* player) {
  const bool healthKnown = ProbeVehicleHealthLayout();
  const bool replaced = ProbeBlowUpCarPatch();
  const auto* automobile = reinterpret_cast<const CAutomobile*>(car);
  // The !(x < y) and !(x > y) forms make a NaN health or timer fail the test too, so nothing
  // happens for such a car.
  if (car->word1D2 != 0 || !replaced || !healthKnown || EntityStatus(&car->entity) == kEntityStatusWrecked ||
      !(car->health < kDamagedHealth) || !(automobile->blowUpTimer > kBurnOutTimerMs))
    return;
  // A car the player sits in is never exploded here.
  if (player && PedSitsIn(player, car)) return;
  const game::GameAddr blowUpCar = BlowUpCarOf(car);
  if (!blowUpCar) {
    // The game will not explode it either; it burns on until the upkeep
    // takes it off the street.
    core::LogOnce(City().blowUpCarUnavailableLogged,
                  "City burnt-out local car left to the game: BlowUpCar unavailable (its vtable entry is not the "
                  "game's code)");
    return;
  }
  CEntity* culprit = automobile->fireCulprit.get();
  ++City().counters.burnOuts;
  char head[128];
  std::snprintf(head, sizeof(head), "City burnt-out local car exploded (stock BlowUpCar) timer=%f culprit=%s",
                static_cast<double>(automobile->blowUpTimer), culprit ? "set" : "none");
  LogWithTail(head, DescribeCityCar(slotIndex, car, nullptr, player));
  // The culprit may be null and is passed on unchanged to the game's BlowUpVehicle along with the
  // car's own entry.
  game::BlowUpVehicle(blowUpCar, car, culprit);
}

void UpdateCityCars(CPed* player, uint64_t now) {
  // Cabs and standing vehicles are tracked every frame, even on frames when the pools cannot be
  // read.
  TrackCabs(player);
  TrackStandingVehicles(player);
  CityState& city = City();
  const std::optional<game::PoolView> vehicles = game::ReadVehiclePool();
  const std::optional<game::PoolView> peds = game::ReadPedPool();
  // The frame is skipped when either pool cannot be read or the actor table is shorter than
  // kCityActorCount.
  if (!vehicles || !peds || city.CityActors.size() < static_cast<size_t>(kCityActorCount)) return;
  const bool healthKnown = ProbeVehicleHealthLayout();
  for (int32_t i = 0; i < kCitySlotCount; ++i) {
    CitySlot& slot = city.CitySlots[static_cast<size_t>(i)];
    CVehicle* car = slot.car;
    // The slot's handle must still resolve to the same pointer; when it does not, the slot is
    // skipped this frame.
    if (!car || slot.parked || reinterpret_cast<CVehicle*>(vehicles->Resolve(slot.handle)) != car) continue;
    const club::ActorRecord& actor = city.CityActors[static_cast<size_t>(kCityWalkerCount + i)];
    // An actor that is not a valid city actor leaves the driver null, and the release decision
    // then reads that as driver-gone.
    CPed* driver = IsValidCityActor(actor, *peds) ? actor.ped : nullptr;
    const SlotView v{i, slot, car, driver, player, now, healthKnown};

    TraceCityCar(i, slot, car, driver, player, now);
    MonitorCityCarContacts(i, slot, car, now);
    if (SettleCheck(v)) continue;
    if (!slot.released) {
      const int32_t reason = DecideRelease(GatherReleaseFacts(v));
      if (reason == kReleaseKept) continue;
      Release(v, reason);
    }
    HandleDriver(v);
    FixPlayerCar(v);
    HandleBurntOutCarExplosion(i, car, player);
    WatchRelease(v);
  }
  // Runs once per frame after all the slots have been handled.
  ReglueOrphanDrivers(now);
}

}  // namespace city
