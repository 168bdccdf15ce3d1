/*
 * Runs the local city traffic once per frame. UpdateCityTraffic times TickCityTraffic. The tick
 * stops unless the build and club gates pass, and stops while the game is paused. Otherwise it
 * runs the per-frame car update and the near-ped cleanup inside a frame scope, and at most every
 * 200 ms it runs the upkeep. The upkeep reads the player and both pools, then in a fixed order
 * purges retired cars, checks each car slot, checks each actor and notes player jumps. Only while
 * traffic is active outdoors does it update density and spawn. All of this state lives in the
 * shared CityState from City().
 */
#include "city/city_traffic.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <optional>

#include "city/car_spawn.h"
#include "city/car_update.h"
#include "city/city_actors.h"
#include "city/city_density.h"
#include "city/city_dispatch.h"
#include "city/city_drivers.h"
#include "city/city_hide.h"
#include "city/city_probes.h"
#include "city/city_status.h"
#include "city/frame_checks.h"
#include "city/near_peds.h"
#include "city/parked_pass.h"
#include "city/state.h"
#include "city/walker_spawn.h"
#include "club/club_room.h"
#include "club/local_player.h"
#include "club/ped_memory.h"
#include "club/state.h"
#include "core/log.h"
#include "game/binding.h"
#include "game/functions.h"
#include "game/pool.h"
#include "platform/clock.h"
#include "profiles/verified_build.h"

namespace city {

namespace {

constexpr int64_t kSlowTickUs = 4000;
constexpr uint32_t kSlowTickLines = 20;
// Log caps for the give-up and worn-recycle lines, counted against their counters, so each logs at
// most 20 times.
constexpr uint32_t kGiveUpLines = 20;
constexpr uint32_t kWornLines = 20;
// The upkeep runs at most once per 200 ms of TickCount64, and the status file is written at most
// once per second.
constexpr uint64_t kUpkeepMs = 200;
constexpr uint64_t kStatusMs = 1000;
// Cars nearer than this stay whatever the rest of the upkeep says.
constexpr float kKeepNearSq = 12.0f * 12.0f;
// A held or worn car this near is in plain sight.
constexpr float kNearSq = 25.0f * 25.0f;
// A car below 900 health that is unseen and beyond kNearSq is parked and repaired on reuse. A car
// out of reach below 250 health is retired rather than parked.
constexpr float kWornHealth = 900.0f;
constexpr float kDamagedHealth = 250.0f;
// A ground move of more than 80 m between two upkeeps counts as a jump. It pauses spawning for 6 s
// and settles for 15 s, which gives a 1500 ms spawn interval.
constexpr float kJumpSq = 80.0f * 80.0f;
constexpr uint64_t kSettleMs = 15000;
constexpr uint64_t kJumpSpawnPauseMs = 6000;
// A dead actor is hidden once 20 s have passed since its death was first seen, and only while it
// is off screen.
constexpr uint64_t kDeadActorMs = 20000;
// Up to four car tries per spawn step. Another try is made only after a try that was rolled back.
constexpr int kCarAttempts = 4;
// Below this speed, or at a speed that is not finite, the reach and spawn interval use their
// slow-player values.
constexpr float kSlowPlayer = 5.0f;  // m/s

// What one upkeep knows about the player.
struct PlayerView {
  CPed* ped = nullptr;
  CityVec3 position;
  CVehicle* vehicle = nullptr;  // the one the player sits in
  float vx = 0.0f, vy = 0.0f;   // per 1/50 s
  float speed = 0.0f;           // m/s

  // Ground-plane distance only; height is ignored.
  float DistanceSq(const game::RwV3d& p) const {
    const float dx = p.x - position.x, dy = p.y - position.y;
    return dx * dx + dy * dy;
  }
  // Behind means the offset has a negative dot with the player's velocity. A standing player has a
  // dot of exactly 0, so nothing is behind.
  bool Behind(const game::RwV3d& p) const { return (p.x - position.x) * vx + (p.y - position.y) * vy < 0.0f; }
};

// Uses the velocity of the vehicle the player sits in, or else the ped's own. Speed is the
// per-step length times 50: moveSpeed (0.3, 0.4) gives 0.5 × 50 = 25 m/s. A non-finite component
// gives 0.
PlayerView ViewPlayer(CPed* ped) {
  PlayerView v;
  v.ped = ped;
  const game::RwV3d& p = ped->entity.placement.pos;
  v.position = {p.x, p.y, p.z};
  CVehicle* vehicle = ped->inVehicle ? ped->vehicle.get() : nullptr;
  // A vehicle that fails the readable test is treated as no vehicle, so the player counts as on
  // foot.
  if (vehicle && !game::IsReadableMemory(vehicle, sizeof(CVehicle))) vehicle = nullptr;
  v.vehicle = vehicle;
  const game::RwV3d& m = vehicle ? vehicle->moveSpeed : ped->moveSpeed;
  v.vx = m.x;
  v.vy = m.y;
  v.speed = std::isfinite(m.x) && std::isfinite(m.y) ? std::sqrt(m.x * m.x + m.y * m.y) * 50.0f : 0.0f;
  return v;
}

// A NaN speed counts as slow, so a bad reading falls back to the slow-player reach and interval.
bool IsSlow(float speed) { return !std::isfinite(speed) || speed < kSlowPlayer; }

// One upkeep pass. It holds references to the player view and pool views owned by RunUpkeep, so it
// must not outlive that call.
class Upkeep {
 public:
  Upkeep(uint64_t now, const PlayerView& player, const game::PoolView& peds, const game::PoolView& vehicles,
         bool active)
      : now_(now), player_(player), peds_(peds), vehicles_(vehicles), active_(active), city_(City()) {}

  // A retired car is forgotten once its handle no longer resolves to the same car pointer, meaning
  // the car was deleted or its pool entry was reused.
  void PurgeRetired() {
    std::erase_if(city_.RetiredCars, [&](const RetiredCar& r) {
      return reinterpret_cast<CVehicle*>(vehicles_.Resolve(r.handle)) != r.car;
    });
  }

  void Slot(int32_t i);
  void Actor(size_t j);
  void PlayerJump();
  void SpawnStep();

 private:
  // Drivers are stored after the walkers, so slot i's driver sits at kCityWalkerCount + i. This
  // needs CityActors already sized, which RunUpkeep does.
  club::ActorRecord& Driver(int32_t i) { return city_.CityActors[kCityWalkerCount + static_cast<size_t>(i)]; }

  uint64_t now_;
  const PlayerView& player_;
  const game::PoolView& peds_;
  const game::PoolView& vehicles_;
  bool active_;
  CityState& city_;
};

// The checks run in order, and the first that applies ends the call: vanished car, held car to
// give up, worn car to recycle, then the out-of-reach decision.
void Upkeep::Slot(int32_t i) {
  CitySlot& slot = city_.CitySlots[static_cast<size_t>(i)];
  club::ActorRecord& d = Driver(i);
  CVehicle* car = slot.car;
  // The pool entry no longer holds this car, so the car was removed elsewhere. The slot is cleared
  // either way. The driver is parked only if it is being removed or still claims this car (its
  // vehicle is null or this car).
  if (reinterpret_cast<CVehicle*>(vehicles_.Resolve(slot.handle)) != car) {
    if (car) {
      if (city_.logCounts.slotDrops < kCityRepeatedLines) {
        ++city_.logCounts.slotDrops;
        core::LogLine("City traffic slot dropped: car no longer in pool slot=%d", i);
      }
      if (IsValidCityActor(d, peds_)) {
        const CPed* ped = d.ped;
        const bool removing = (ped->entity.flags53 & kEntityRemoveFlag) != 0;
        const bool claimsCar = ped->inVehicle && (!ped->vehicle || ped->vehicle.get() == car);
        if (removing || claimsCar) ParkOrphanDriver(i, d, "car deleted", nullptr);
      }
    }
    city_.OrphanTimer[static_cast<size_t>(i)] = 0;
    slot = CitySlot{};
    return;
  }
  // Parked slots and empty slots need nothing more.
  if (!car || slot.parked) return;

  const float d2 = player_.DistanceSq(car->entity.placement.pos);
  const bool playerCar = car == player_.vehicle;
  const bool passengers = car->passengerCount > 0;
  const bool driverValid = IsValidCityActor(d, peds_);
  // With no valid driver this is true, so a driverless car can still be given up or recycled.
  const bool driverFits = !driverValid || PedSitsIn(d.ped, car);
  const auto onScreen = [&] { return game::IsEntityVisible(&car->entity); };

  // A car the pass logic marked held is given up here. If traffic is active and the car is on
  // screen or within 25 m, the hold is dropped instead and counted, so the car never vanishes in
  // view and its wait starts over.
  if (slot.held && !slot.released && !playerCar && !passengers && driverFits) {
    if (active_ && (onScreen() || (std::isfinite(d2) && d2 <= kNearSq))) {
      ++city_.counters.giveupDeferredOnScreen;
      slot.held = false;
      slot.holdStart = 0;
      return;
    }
    const uint32_t count = ++city_.counters.queueGiveups;
    if (count <= kGiveUpLines) {
      // heldMs is 0 when no hold start was recorded.
      const int64_t heldMs =
          slot.holdStart ? static_cast<int64_t>(game::GameTimeMs()) - static_cast<int64_t>(slot.holdStart) : 0;
      core::LogLine("City traffic gave up waiting (parked off the street) slot=%d model=%d pass=%d heldMs=%" PRId64, i,
                    car->entity.modelIndex, slot.passState, heldMs);
    }
    // The pass episode is ended first so the car's driving style is restored before it is parked.
    EndPassEpisode(i, slot, car, "gave up");
    HideCityActor(d);
    ParkSlotCar(slot);
    return;
  }

  // The worn-car recycle needs the health field layout and the car-fix probe. The car must also be
  // unseen, beyond 25 m, not the player's, not released, without passengers, and with a fitting
  // driver.
  if (ProbeVehicleHealthLayout() && std::isfinite(car->health) && car->health < kWornHealth && !onScreen() &&
      !playerCar && !slot.released && std::isfinite(d2) && d2 > kNearSq && !passengers && ProbeCarFix() && driverFits) {
    const uint32_t count = ++city_.counters.wornRecycles;
    if (count <= kWornLines)
      core::LogLine(
          "City traffic worn car taken off the street (repaired on reuse) slot=%d model=%d health=%f status=%d", i,
          car->entity.modelIndex, static_cast<double>(car->health), EntityStatus(&car->entity));
    HideCityActor(d);
    ParkSlotCar(slot);
    return;
  }

  const CPed* driverPed = ResolvedActorPed(d, peds_);
  const bool otherDriver = car->driver && car->driver.get() != driverPed;
  // A car is kept if it is the player's, carries passengers, is driven by a ped other than this
  // slot's driver, or is within 12 m.
  if (playerCar || passengers || otherDriver || d2 < kKeepNearSq) return;
  if (active_) {
    // For example, ahead of a player at 20 m/s the reach is max(min(105 + 90, 200) + 40, 190) =
    // 235 m. Behind, it is 80 m. Below 5 m/s it is 190 m either way.
    const float reach = CityCarReach(player_.speed, player_.Behind(car->entity.placement.pos));
    if (d2 <= reach * reach || onScreen()) return;
  }
  // Out of reach: released or wrecked cars are retired. A car with unknown health or health of at
  // least 250 is parked with its driver hidden. Anything else is retired.
  if (slot.released) {
    RetireCityCar(i, slot, d, "released car out of reach");
  } else if (EntityStatus(&car->entity) == kEntityStatusWrecked) {
    RetireCityCar(i, slot, d, "damaged car out of reach");
  } else if (!ProbeVehicleHealthLayout() || car->health >= kDamagedHealth) {
    HideCityActor(d);
    ParkSlotCar(slot);
  } else {
    RetireCityCar(i, slot, d, "damaged car out of reach");
  }
}

// A stale handle clears the record. A driver seated in its slot's car is left to Slot, and anyone
// in the player's vehicle is kept. With traffic inactive, every other actor is hidden at once.
void Upkeep::Actor(size_t j) {
  club::ActorRecord& a = city_.CityActors[j];
  if (reinterpret_cast<CPed*>(peds_.Resolve(a.handle)) != a.ped) {
    a.ped = nullptr;
    a.handle = -1;
    return;
  }
  if (!a.ped || a.removed) return;
  const bool dead = *club::GetPedHealthPtr(a.ped) <= 0.0f;
  // killedAt is stamped only once, at the first upkeep that sees health at or below 0.
  if (dead && a.killedAt == 0) a.killedAt = now_;
  if (j >= static_cast<size_t>(kCityWalkerCount)) {
    const CitySlot& slot = city_.CitySlots[j - kCityWalkerCount];
    if (slot.car && PedSitsIn(a.ped, slot.car)) return;
  }
  if (player_.vehicle && PedSitsIn(a.ped, player_.vehicle)) return;
  if (!active_) {
    HideCityActor(a);
    return;
  }
  const game::RwV3d& p = a.ped->entity.placement.pos;
  // Actor reach is 140 m for a slow player, 60 m behind a moving one, and 160 m otherwise.
  const float reach = CityActorReach(player_.speed, player_.Behind(p));
  const bool far = player_.DistanceSq(p) > reach * reach;
  const bool longDead = dead && a.killedAt != 0 && now_ - a.killedAt > kDeadActorMs;
  if ((far || longDead) && !game::IsEntityVisible(&a.ped->entity)) HideCityActor(a);
}

// The first call only records the position. Later calls compare with the previous upkeep's
// position.
void Upkeep::PlayerJump() {
  CityTickState& t = city_.tick;
  const CityVec3& p = player_.position;
  if (t.lastPlayerValid) {
    const float dx = p.x - t.lastPlayer.x, dy = p.y - t.lastPlayer.y;
    const float d2 = dx * dx + dy * dy;
    if (d2 > kJumpSq) {
      t.settleUntil = now_ + kSettleMs;
      // std::max only pushes the next spawn step later, never earlier than a step already
      // scheduled.
      t.nextSpawnStep = std::max(t.nextSpawnStep, now_ + kJumpSpawnPauseMs);
      if (city_.logCounts.jumpSettles < kCityRepeatedLines) {
        ++city_.logCounts.jumpSettles;
        core::LogLine("City traffic settling after player jump of %f m", static_cast<double>(std::sqrt(d2)));
      }
    }
  }
  t.lastPlayer = p;
  t.lastPlayerValid = true;
}

// Every new driver and walker is judged alive by its health, read through
// the ped layout the game's code gives; without it each reads as dead (a new
// car would be released at once and its slot filled again), so nothing new
// is made until the layout is known. Said once each time it goes missing.
bool PedLayoutKnown(CityState& city) {
  if (club::DetectPrivatePedMemory()) {
    city.pedLayoutMissingLogged = false;
    return true;
  }
  if (!city.pedLayoutMissingLogged) {
    city.pedLayoutMissingLogged = true;
    core::LogLine("City traffic: ped layout not known (no ped health field); no new city cars or walkers");
  }
  return false;
}

// The next step is scheduled before the layout check, so a missing layout still waits out the
// interval. Because upkeep runs at most every 200 ms, a 150 ms interval in effect means every
// upkeep.
void Upkeep::SpawnStep() {
  CityTickState& t = city_.tick;
  if (now_ < t.nextSpawnStep) return;
  t.nextSpawnStep = now_ + CitySpawnInterval(player_.speed, now_ < t.settleUntil);
  if (!PedLayoutKnown(city_)) return;
  // The toggle alternates steps: cars are tried only when it is true. A walker is tried on any
  // step where no car was created.
  t.spawnToggle = !t.spawnToggle;
  int32_t walkers = 0, cars = 0;
  // Walkers are the first kCityWalkerCount actors that hold a ped and are not removed. Parked cars
  // do not count toward the car target.
  for (size_t j = 0; j < kCityWalkerCount && j < city_.CityActors.size(); ++j)
    if (city_.CityActors[j].ped && !city_.CityActors[j].removed) ++walkers;
  for (const CitySlot& slot : city_.CitySlots)
    if (slot.car && !slot.parked) ++cars;
  bool carCreated = false;
  if (t.spawnToggle && cars < city_.density.carTarget) {
    // Success shows as a rise in carsCreated. A retry happens only when the spawner reported a try
    // and the rollback counter rose, meaning the try was undone.
    for (int attempt = 0; attempt < kCarAttempts; ++attempt) {
      const uint32_t rollbacks = city_.counters.rollbacks;
      const uint32_t created = city_.counters.carsCreated;
      // An installed car spawner replaces SpawnCityCar. The same holds for walkers below.
      const bool tried = city_.spawners.car ? city_.spawners.car(player_.ped, now_) : SpawnCityCar(player_.ped, now_);
      if (city_.counters.carsCreated != created) {
        carCreated = true;
        break;
      }
      if (!tried || city_.counters.rollbacks == rollbacks) break;
    }
  }
  if (!carCreated && walkers < city_.density.walkerTarget) {
    if (city_.spawners.walker)
      city_.spawners.walker(player_.ped);
    else
      SpawnCityWalker(player_.ped);
  }
  // Runs after spawning, since spawning changes the ped pool that the near-ped lists point into.
  SanitizeNearPedLists();
}

// Needs the player ped, both pool views and the ped's rwObject, or nothing happens. CityActors is
// sized once, lazily. Slots and actors are checked even when inactive; density and spawning run
// only when active. The status file is written either way.
void RunUpkeep(uint64_t now) {
  CPed* ped = club::GetLocalPlayerPed();
  if (!ped) return;
  const std::optional<game::PoolView> peds = game::ReadPedPool();
  const std::optional<game::PoolView> vehicles = game::ReadVehiclePool();
  if (!peds || !vehicles || !ped->entity.rwObject) return;
  CityState& city = City();
  if (city.CityActors.empty()) city.CityActors.resize(kCityActorCount);

  const PlayerView player = ViewPlayer(ped);
  const club::Vec3 at{player.position.x, player.position.y, player.position.z};
  const bool outdoors = club::IsOutsideClubRoom(at, ped->entity.area != 0);
  const bool active = city.ExperimentalLocalTraffic && outdoors;

  Upkeep upkeep(now, player, *peds, *vehicles, active);
  upkeep.PurgeRetired();
  for (int32_t i = 0; i < kCitySlotCount; ++i) upkeep.Slot(i);
  for (size_t j = 0; j < city.CityActors.size(); ++j) upkeep.Actor(j);
  upkeep.PlayerJump();
  if (active) {
    UpdateCityDensity(player.position);
    upkeep.SpawnStep();
  }
  if (now >= city.tick.nextStatus) {
    city.tick.nextStatus = now + kStatusMs;
    WriteCityStatusFile(outdoors, player.position, *peds, *vehicles, now);
  }
}

}  // namespace

// The fast-ahead reach is never below the slow reach of 190 m. It tops out at 240 m, which it
// reaches from about 21.1 m/s, where 105 + 4.5 × speed hits 200.
float CityCarReach(float playerSpeed, bool behind) {
  if (IsSlow(playerSpeed)) return 190.0f;
  if (behind) return 80.0f;
  return std::max(std::min(105.0f + 4.5f * playerSpeed, 200.0f) + 40.0f, 190.0f);
}

float CityActorReach(float playerSpeed, bool behind) {
  if (IsSlow(playerSpeed)) return 140.0f;
  return behind ? 60.0f : 160.0f;
}

// Settling overrides speed at 1500 ms. Otherwise the interval is 450 ms for a slow player, 150 ms
// at 15 m/s and above, and 250 ms in between.
uint32_t CitySpawnInterval(float playerSpeed, bool settling) {
  if (settling) return 1500;
  if (IsSlow(playerSpeed)) return 450;
  return playerSpeed >= 15.0f ? 150 : 250;
}

// The heartbeat and pulse count advance even while paused. The pulse also feeds the frame key in
// frame_checks.cpp, so each tick starts a new frame. The control dispatch install is called on
// every unpaused tick while the experimental option is on.
void TickCityTraffic() {
  if (!profiles::Verified().IsRetailExecutable || !club::Club().LocalCrowd) return;
  CityState& city = City();
  city.tick.heartbeat = platform::TickCount64();
  ++city.tick.processPulses;
  if (game::IsGamePaused()) return;
  if (city.ExperimentalLocalTraffic) InstallCityControlDispatch();
  const uint64_t now = platform::TickCount64();
  {
    // The car update and the near-ped lists look at the same pools and cars
    // again and again: their readable tests hold for the frame. The upkeep's
    // spawners and status file keep to fresh tests: they make and remove
    // what they then look at.
    const CityFrameScope frame(CityFramePart::Tick);
    UpdateCityCars(club::GetLocalPlayerPed(), now);
    SanitizeNearPedLists();
  }
  // nextUpkeep starts at 0, so the first tick that gets this far runs the upkeep.
  if (now < city.tick.nextUpkeep) return;
  city.tick.nextUpkeep = now + kUpkeepMs;
  RunUpkeep(now);
}

void UpdateCityTraffic(const core::FrameContext&) {
  CityUpdateTiming& timing = City().timing;
  // The counter frequency is read once. While it reads 0, every tick is timed as 0 us.
  if (timing.frequency == 0) timing.frequency = platform::PerformanceFrequency();
  const uint64_t first = platform::PerformanceCounter();
  TickCityTraffic();
  const uint64_t second = platform::PerformanceCounter();
  // Ticks are turned into microseconds as ticks × 1,000,000 / frequency: 30,000 ticks at 10 MHz
  // give 3,000 us.
  const int64_t us =
      timing.frequency ? static_cast<int64_t>(second - first) * 1000000 / static_cast<int64_t>(timing.frequency) : 0;
  timing.totalUs += us;
  ++timing.count;
  timing.maxSinceStatusUs = std::max(timing.maxSinceStatusUs, us);
  timing.maxUs = std::max(timing.maxUs, us);
  // slowCount rises only for slow ticks because of the short-circuit, and logging stops after 20
  // of them.
  if (us > kSlowTickUs && ++timing.slowCount <= kSlowTickLines) core::LogLine("City update slow: %" PRId64 " us", us);
}

}  // namespace city
