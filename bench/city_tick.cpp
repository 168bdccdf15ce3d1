// One city traffic tick on a synthetic city at the counts a busy street
// has: twelve city cars with their drivers seated, driving the road net
// round the player, 40 other vehicles, two driverless cabs (one driving up
// the street behind the city cars, one standing), 25 walkers and 63 other
// peds. Measured as a frame without the 200 ms upkeep and as a frame with it
// (the spawners stood in for, the status file not due), each against a
// hand-written loop over the same data: the twelve handles resolved and each
// car's fields read, one walk of each pool, a walk of the vehicles that
// keeps a table of the standing ones, a walk for the cabs, and every ped's
// near list checked against a sorted list of the live peds.
// Then the twelve city cars' control step through the installed dispatch
// (the stock ProcessControl with the yield and the supervision round it)
// against twelve plain calls of the same stock ProcessControl.
// A counting allocator reports the heap allocations of a steady frame of
// each kind and of a control step ("allocs_per_frame", 0 expected).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "bench/ratio_reporter.h"
#include "city/city_dispatch.h"
#include "city/city_traffic.h"
#include "city/state.h"
#include "game/functions.h"
#include "game/pool.h"
#include "platform/host/host_platform.h"
#include "sim/city_control_game.h"
#include "sim/city_supervision_game.h"
#include "sim/city_update_game.h"
#include "sim/city_world_game.h"
#include "sim/city_yield_game.h"
#include "sim/road_net.h"
#include "tests/support/allocation_count.h"
#include "tests/support/city_world.h"

namespace {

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
// What the tick's trackers keep: the vehicles within 120 m, at most 64, and
// the driverless cabs within 150 m.
constexpr float kStandingReachSq = 120.0f * 120.0f;
constexpr int32_t kStandingRoom = 64;
constexpr float kCabReachSq = 150.0f * 150.0f;
constexpr int16_t kCabModel = sim::CityYieldGame::kCabModel;
// The autopilot keeps its cars this far right of a street's middle.
constexpr float kLane = 3.0f;

// A city car of the layout: on the link between two junctions of the net
// (column, row), `along` metres from the first, at its cruise speed.
struct CarPlace {
  int32_t fromColumn, fromRow, toColumn, toRow;
  float along;
  uint8_t cruise;
};
// Round the player at junction (2, 0): three cars east on the street the
// cab comes up, two west, two on past the player, three on the cross
// street and two on the next one west.
constexpr CarPlace kCarPlaces[kCityCars] = {
    {1, 0, 2, 0, 20.0f, 10}, {1, 0, 2, 0, 45.0f, 10}, {1, 0, 2, 0, 70.0f, 9}, {3, 0, 2, 0, 20.0f, 10},
    {3, 0, 2, 0, 50.0f, 11}, {2, 0, 3, 0, 30.0f, 10}, {2, 0, 3, 0, 60.0f, 12}, {2, 0, 2, 1, 25.0f, 8},
    {2, 0, 2, 1, 60.0f, 10}, {2, 1, 2, 0, 30.0f, 9},  {1, 0, 1, 1, 40.0f, 10}, {1, 0, 1, 1, 70.0f, 11},
};

struct City {
  std::unique_ptr<cityworld::CityWorld> world;
  std::unique_ptr<roadnet::RoadNet> net;
  std::unique_ptr<sim::CityUpdateGame> update;
  std::unique_ptr<sim::CityWorldGame> ground;
  std::unique_ptr<sim::CitySupervisionGame> sight;
  std::unique_ptr<sim::CityControlGame> control;
  std::unique_ptr<sim::CityYieldGame> cab;
  std::vector<CVehicle*> cars;
  uint64_t now = 2000000;

  game::RwV3d Around(uint32_t& seed, float minimum, float spread) const {
    seed = seed * 1664525u + 1013904223u;
    const float angle = 6.2831853f * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    seed = seed * 1664525u + 1013904223u;
    const float distance = minimum + spread * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    const game::RwV3d& p = world->player->entity.placement.pos;
    return {p.x + distance * std::cos(angle), p.y + distance * std::sin(angle), p.z};
  }
  CPed* Ped(game::RwV3d at, int16_t model) {
    CPed* ped = world->AddPed(model);
    ped->entity.placement.pos = at;
    return ped;
  }
  // The near list of a ped: up to ten other peds of the pool.
  static void SetNear(CPed* ped, const std::vector<CPed*>& near) {
    auto* bytes = reinterpret_cast<uint8_t*>(ped);
    const int16_t count = static_cast<int16_t>(std::min<size_t>(near.size(), kNearSlots));
    for (int16_t k = 0; k < count; ++k) {
      const uint32_t address = game::AddrOf(near[static_cast<size_t>(k)]);
      std::memcpy(bytes + kNearList + 4u * static_cast<uint32_t>(k), &address, 4);
    }
    std::memcpy(bytes + kNearCount, &count, 2);
  }
  // A car of the autopilot on its link, where the autopilot would have
  // brought it; it stays there while the autopilot's frame time is nil.
  CVehicle* DrivingCar(int16_t model, const CarPlace& place) {
    const int32_t from = net->Junction(place.fromColumn, place.fromRow);
    const int32_t to = net->Junction(place.toColumn, place.toRow);
    CVehicle* car = control->AddDrivingCar(model, from, to, place.cruise);
    if (!car) return nullptr;
    const game::RwV3d a = net->Position(from), b = net->Position(to);
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    const float fx = (b.x - a.x) / length, fy = (b.y - a.y) / length;
    car->entity.placement.pos = {a.x + fx * place.along + fy * kLane, a.y + fy * place.along - fx * kLane, a.z};
    car->entity.placement.right = {fy, -fx, 0.0f};
    car->entity.placement.up = {fx, fy, 0.0f};
    car->entity.placement.at = {0.0f, 0.0f, 1.0f};
    return car;
  }

  // Moves both clocks on by one frame. The fakes record what they were asked
  // for the tests; the records are emptied each frame so that their growth
  // is neither timed nor counted as the plug-in's.
  void Advance() {
    world->city.drivers.ClearCalls();
    world->city.zoneQueries.clear();
    world->city.nearestQueries.clear();
    ground->frustumQuestions.clear();
    now += kFrameMs;
    platform::host::SetTickMs(now);
    world->city.Step(static_cast<float>(kFrameMs) / 1000.0f);
    cab->Step(static_cast<float>(kFrameMs) / 1000.0f);
  }
  void Tick(bool upkeep) {
    city::CityState& c = city::City();
    c.tick.nextUpkeep = upkeep ? 0 : std::numeric_limits<uint64_t>::max();
    c.tick.nextSpawnStep = 0;
    city::TickCityTraffic();
    Advance();
  }
  // The game's world update stepping the twelve city cars, through the slot
  // the dispatch took over, in a new frame.
  void ControlStep() {
    ++city::City().tick.processPulses;
    control->stockCalls.clear();
    for (CVehicle* car : cars) city::CityProcessControlHook(car);
    Advance();
  }
};

// Built once and never torn down: the world's state lives in a plug-in object
// that is gone before static destruction.
City& TheCity() {
  static City& built = *[] {
    auto* made = new City;
    City& s = *made;
    platform::host::SetTickMs(s.now);
    s.world = std::make_unique<cityworld::CityWorld>(kPedSlots, kVehicleSlots);
    cityworld::CityWorld& w = *s.world;
    const game::RwV3d street = sim::kCityStreetPoint;
    // The simulator's city: the player at junction (2, 0) of a 4 by 3 net,
    // blocks between the streets.
    w.city.WriteZoneInfoCode();
    w.city.WriteRailCode();
    s.net = std::make_unique<roadnet::RoadNet>(
        w.city, w.game(), 4, 3, game::RwV3d{street.x - 2 * roadnet::RoadNet::kSpacing, street.y, street.z});
    s.update = std::make_unique<sim::CityUpdateGame>(w.game());
    s.ground = std::make_unique<sim::CityWorldGame>(w, w.city, s.net.get());
    s.ground->AddBlocksBetweenStreets(4, 3);
    s.sight = std::make_unique<sim::CitySupervisionGame>(w, w.city);
    for (const sim::CityWorldGame::Box& b : s.ground->buildings)
      s.sight->blocks.push_back({b.minX, b.minY, b.maxX, b.maxY, b.minZ, b.maxZ, s.ground->building()});
    s.control = std::make_unique<sim::CityControlGame>(w.game(), w.city, s.net.get());
    s.control->InstallVcmpHandler();
    s.control->stockCalls.reserve(64);
    s.control->handlerCalls.reserve(64);
    city::CityState& c = city::City();
    c.CityActors.resize(city::kCityActorCount);
    // The spawners have nothing to do at these counts; stand-ins keep the
    // upkeep's measure to the upkeep.
    c.spawners.car = [](CPed*, uint64_t) { return false; };
    c.spawners.walker = [](CPed*) {};
    c.tick.nextStatus = std::numeric_limits<uint64_t>::max();
    for (int32_t i = 0; i < kCityCars; ++i) {
      CVehicle* car = s.DrivingCar(static_cast<int16_t>(130 + i), kCarPlaces[i]);
      if (!car) return made;
      s.update->Equip(car);
      car->doorLock = 3;
      s.cars.push_back(car);
      city::CitySlot& slot = c.CitySlots[static_cast<size_t>(i)];
      slot.car = car;
      slot.handle = w.city.HandleOf(car);
      slot.spawnTime = s.now - 60000;
      slot.settled = true;
      CPed* driver = s.Ped(car->entity.placement.pos, static_cast<int16_t>(20 + i % 6));
      driver->pedState = 50;
      driver->byte160 = 3;
      w.city.SeatDriver(car, driver);
      club::ActorRecord& a = c.CityActors[static_cast<size_t>(city::kCityWalkerCount + i)];
      a.ped = driver;
      a.handle = w.HandleOf(driver);
      a.model = driver->entity.modelIndex;
    }
    // A cab coming up the street behind the three eastbound cars, and one
    // standing at the kerb of the cross street.
    s.cab = std::make_unique<sim::CityYieldGame>(w.city, game::RwV3d{street.x - 190.0f, street.y - kLane, street.z},
                                                 game::RwV3d{street.x - 5.0f, street.y - kLane, street.z}, 10.0f);
    if (CVehicle* standing = w.city.AddCar(kCabModel, {street.x + 6.0f, street.y + 40.0f, street.z}))
      s.update->Equip(standing);
    if (s.cab->cab()) s.update->Equip(s.cab->cab());
    uint32_t seed = 4711;
    for (int32_t i = 0; i < kOtherVehicles; ++i) {
      CVehicle* v = w.city.AddCar(static_cast<int16_t>(150 + i % 20), s.Around(seed, 10.0f, 150.0f));
      s.update->Equip(v);
    }
    for (int32_t j = 0; j < city::kCityWalkerCount; ++j) {
      CPed* walker = s.Ped(s.Around(seed, 5.0f, 100.0f), static_cast<int16_t>(30 + j % 8));
      club::ActorRecord& a = c.CityActors[static_cast<size_t>(j)];
      a.ped = walker;
      a.handle = w.HandleOf(walker);
      a.model = walker->entity.modelIndex;
    }
    for (int32_t j = 0; j < kOtherPeds; ++j) s.Ped(s.Around(seed, 5.0f, 150.0f), static_cast<int16_t>(40 + j % 10));
    // Every ped's near list holds the next peds of the pool.
    std::vector<CPed*> peds;
    for (int32_t i = 0; i < kPedSlots; ++i)
      if (CPed* p = w.PedAt(i); p && !(w.pool().flags.get()[i] & game::kPoolSlotFree)) peds.push_back(p);
    for (size_t k = 0; k < peds.size(); ++k) {
      std::vector<CPed*> near;
      for (size_t n = 1; n <= 6; ++n) near.push_back(peds[(k + n) % peds.size()]);
      City::SetNear(peds[k], near);
    }
    // The first frames install the dispatch, decide the probes and grow
    // whatever grows once; the cab laps the street a few times with the cars
    // stepping, so the yields' lines and once-only paths are behind us.
    for (int k = 0; k < 50; ++k) s.Tick(k % 10 == 0);
    for (int k = 0; k < 3000; ++k) {
      s.Tick(k % 12 == 0);
      s.ControlStep();
    }
    return made;
  }();
  return built;
}

bool CityAsLaidOut() {
  const City& s = TheCity();
  const city::CityState& c = city::City();
  if (s.cars.size() != static_cast<size_t>(kCityCars) || !s.cab->cab() || !c.CityDispatchInstalled) return false;
  for (const city::CitySlot& slot : c.CitySlots)
    if (!slot.car || slot.parked || slot.released) return false;
  for (const CVehicle* car : s.cars)
    if (!city::IsLiveCityCar(car)) return false;
  return true;
}

// The hand-written counterpart of the tick's two trackers: a table of the
// vehicles near the player that carries each one's standing anchor over
// from the last frame, and the driverless cabs near him.
struct Standing {
  const CVehicle* vehicle;
  float x, y;
  uint32_t since;
  bool standing;
};
struct Trackers {
  std::array<Standing, kStandingRoom> table{}, next{};
  int32_t count = 0;
  std::array<const CVehicle*, 4> cabs{};
  int32_t cabCount = 0;

  void Walk(const game::PoolView& vehicles, const game::RwV3d& player, uint32_t now) {
    const auto* flags = reinterpret_cast<const uint8_t*>(vehicles.flags);
    int32_t n = 0;
    cabCount = 0;
    for (int32_t i = 0; i < vehicles.size && n < kStandingRoom; ++i) {
      if (flags[i] & game::kPoolSlotFree) continue;
      const auto* v =
          reinterpret_cast<const CVehicle*>(vehicles.entries + static_cast<uintptr_t>(i) * vehicles.entrySize);
      const float dx = v->entity.placement.pos.x - player.x, dy = v->entity.placement.pos.y - player.y;
      if (!(dx * dx + dy * dy <= kStandingReachSq)) continue;
      const bool still = std::sqrt(v->moveSpeed.x * v->moveSpeed.x + v->moveSpeed.y * v->moveSpeed.y) * 50.0f < 0.5f;
      Standing record{v, v->entity.placement.pos.x, v->entity.placement.pos.y, now, still};
      for (int32_t k = 0; k < count; ++k)
        if (table[static_cast<size_t>(k)].vehicle == v) {
          if (still && table[static_cast<size_t>(k)].standing) record.since = table[static_cast<size_t>(k)].since;
          break;
        }
      next[static_cast<size_t>(n++)] = record;
    }
    table = next;
    count = n;
    for (int32_t i = 0; i < vehicles.size && cabCount < static_cast<int32_t>(cabs.size()); ++i) {
      if (flags[i] & game::kPoolSlotFree) continue;
      const auto* v =
          reinterpret_cast<const CVehicle*>(vehicles.entries + static_cast<uintptr_t>(i) * vehicles.entrySize);
      if (v->entity.modelIndex != kCabModel || v->driver.raw != 0) continue;
      const float dx = v->entity.placement.pos.x - player.x, dy = v->entity.placement.pos.y - player.y;
      if (dx * dx + dy * dy <= kCabReachSq) cabs[static_cast<size_t>(cabCount++)] = v;
    }
  }
};

// The limit of what a tick must touch: the twelve cars resolved and read,
// both pools walked once, the vehicles walked again for the standing table
// and again for the cabs, and each live ped's near list looked up in the
// sorted live peds.
void BM_CityTickBaseline(benchmark::State& state) {
  City& s = TheCity();
  const std::optional<game::PoolView> vehicles = game::ReadVehiclePool();
  const std::optional<game::PoolView> peds = game::ReadPedPool();
  if (!vehicles || !peds) {
    state.SkipWithError("no pools");
    return;
  }
  const city::CityState& c = city::City();
  std::vector<uint32_t> live;
  live.reserve(static_cast<size_t>(peds->size));
  Trackers trackers;
  for (auto _ : state) {
    float sum = 0.0f;
    for (const city::CitySlot& slot : c.CitySlots) {
      const auto* car = reinterpret_cast<const CVehicle*>(vehicles->Resolve(slot.handle));
      if (car != slot.car) continue;
      sum += car->entity.placement.pos.x + car->entity.placement.at.z + car->moveSpeed.z + car->health +
             static_cast<float>(car->entity.typeAndStatus + car->collisionCount + car->passengerCount +
                                car->pedsGettingIn + car->doorLock) +
             (car->driver.get() == slot.car->driver.get() ? 1.0f : 0.0f) +
             (car->lastHitEntity ? 1.0f : 0.0f);
    }
    const auto* vflags = reinterpret_cast<const uint8_t*>(vehicles->flags);
    for (int32_t i = 0; i < vehicles->size; ++i) {
      if (vflags[i] & game::kPoolSlotFree) continue;
      const auto* v = reinterpret_cast<const CVehicle*>(vehicles->entries + static_cast<uintptr_t>(i) * vehicles->entrySize);
      sum += v->entity.placement.pos.x * v->entity.placement.pos.y;
    }
    live.clear();
    const auto* pflags = reinterpret_cast<const uint8_t*>(peds->flags);
    for (int32_t i = 0; i < peds->size; ++i) {
      if (pflags[i] & game::kPoolSlotFree) continue;
      const uintptr_t at = peds->entries + static_cast<uintptr_t>(i) * peds->entrySize;
      const auto* p = reinterpret_cast<const CPed*>(at);
      sum += p->entity.placement.pos.x * p->entity.placement.pos.y;
      live.push_back(static_cast<uint32_t>(at));
    }
    trackers.Walk(*vehicles, s.world->player->entity.placement.pos, s.world->city.TimerMs());
    int32_t unknown = 0;
    for (uint32_t at : live) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(at));
      int16_t count;
      std::memcpy(&count, bytes + kNearCount, 2);
      for (int16_t k = 0; k < count && k < kNearSlots; ++k) {
        uint32_t near;
        std::memcpy(&near, bytes + kNearList + 4u * static_cast<uint32_t>(k), 4);
        if (!std::binary_search(live.begin(), live.end(), near)) ++unknown;
      }
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(unknown);
    benchmark::DoNotOptimize(trackers);
  }
}
BENCHMARK(BM_CityTickBaseline);

void BM_CityTickFrame(benchmark::State& state) {
  City& s = TheCity();
  for (auto _ : state) s.Tick(false);
  if (!CityAsLaidOut()) state.SkipWithError("the city is not as laid out");
}
BENCHMARK(BM_CityTickFrame);

void BM_CityTickFrameWithUpkeep(benchmark::State& state) {
  City& s = TheCity();
  for (auto _ : state) s.Tick(true);
  if (!CityAsLaidOut()) state.SkipWithError("the city is not as laid out");
}
BENCHMARK(BM_CityTickFrameWithUpkeep);

// The twelve cars' control step as the game would make it without the
// city: the stock ProcessControl for each, in a new frame.
void BM_CityControlStepBaseline(benchmark::State& state) {
  City& s = TheCity();
  for (auto _ : state) {
    ++city::City().tick.processPulses;
    s.control->stockCalls.clear();
    for (CVehicle* car : s.cars) game::AutomobileProcessControl(car);
    s.Advance();
  }
  if (!CityAsLaidOut()) state.SkipWithError("the city is not as laid out");
}
BENCHMARK(BM_CityControlStepBaseline);

// Beside the time, what the steps did since the city was laid out: yields
// to the cab ended and holds behind a vehicle ahead, so a change that stops
// the yield or the supervision from running shows.
void BM_CityControlStep(benchmark::State& state) {
  City& s = TheCity();
  for (auto _ : state) s.ControlStep();
  const city::CityCounters& k = city::City().counters;
  state.counters["yields_ended"] = static_cast<double>(k.yieldEnds);
  state.counters["follow_holds"] = static_cast<double>(k.followHolds);
  state.counters["cab_holds"] = static_cast<double>(k.cabHolds);
  if (!CityAsLaidOut()) state.SkipWithError("the city is not as laid out");
}
BENCHMARK(BM_CityControlStep);

enum class Step { Frame, FrameWithUpkeep, Control };

void CountAllocations(benchmark::State& state, Step step) {
  City& s = TheCity();
  int64_t frames = 0;
  testing_support::StartCountingAllocations();
  for (auto _ : state) {
    if (step == Step::Control)
      s.ControlStep();
    else
      s.Tick(step == Step::FrameWithUpkeep);
    ++frames;
  }
  const int64_t allocations = testing_support::StopCountingAllocations();
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
  if (!CityAsLaidOut()) state.SkipWithError("the city is not as laid out");
}

void BM_AllocationsCityTickFrame(benchmark::State& state) { CountAllocations(state, Step::Frame); }
BENCHMARK(BM_AllocationsCityTickFrame);

void BM_AllocationsCityTickFrameWithUpkeep(benchmark::State& state) {
  CountAllocations(state, Step::FrameWithUpkeep);
}
BENCHMARK(BM_AllocationsCityTickFrameWithUpkeep);

void BM_AllocationsCityControlStep(benchmark::State& state) { CountAllocations(state, Step::Control); }
BENCHMARK(BM_AllocationsCityControlStep);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv, {bench::Baseline{"BM_CityTick", "BM_CityTickBaseline"},
                                       bench::Baseline{"BM_CityControlStep", "BM_CityControlStepBaseline"}});
}
