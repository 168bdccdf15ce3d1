// One city traffic tick on a synthetic city at the counts a busy street
// has: twelve city cars with their drivers seated, 40 other vehicles, 25
// walkers and 63 other peds round the player. Measured as a frame without
// the 200 ms upkeep and as a frame with it (the spawners stood in for, the
// status file not due), each against a hand-written loop over the same data:
// the twelve handles resolved and each car's fields read, one walk of each
// pool, and every ped's near list checked against a sorted list of the live
// peds. A counting allocator reports the heap allocations of a steady frame
// of each kind ("allocs_per_frame", 0 expected).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "bench/ratio_reporter.h"
#include "city/city_traffic.h"
#include "city/state.h"
#include "game/pool.h"
#include "platform/host/host_platform.h"
#include "sim/city_update_game.h"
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

struct City {
  std::unique_ptr<cityworld::CityWorld> world;
  std::unique_ptr<sim::CityUpdateGame> update;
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

  void Tick(bool upkeep) {
    city::CityState& c = city::City();
    c.tick.nextUpkeep = upkeep ? 0 : std::numeric_limits<uint64_t>::max();
    c.tick.nextSpawnStep = 0;
    city::TickCityTraffic();
    now += kFrameMs;
    platform::host::SetTickMs(now);
    world->city.Step(static_cast<float>(kFrameMs) / 1000.0f);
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
    s.update = std::make_unique<sim::CityUpdateGame>(s.world->game());
    city::CityState& c = city::City();
    c.CityDispatchInstalled = true;
    c.CityActors.resize(city::kCityActorCount);
    // The spawners have nothing to do at these counts; stand-ins keep the
    // upkeep's measure to the upkeep.
    c.spawners.car = [](CPed*, uint64_t) { return false; };
    c.spawners.walker = [](CPed*) {};
    c.tick.nextStatus = std::numeric_limits<uint64_t>::max();
    uint32_t seed = 4711;
    for (int32_t i = 0; i < kCityCars; ++i) {
      const game::RwV3d at = s.Around(seed, 20.0f, 90.0f);
      CVehicle* car = s.world->city.AddCar(static_cast<int16_t>(130 + i), at);
      s.update->Equip(car);
      car->doorLock = 3;
      city::CitySlot& slot = c.CitySlots[static_cast<size_t>(i)];
      slot.car = car;
      slot.handle = s.world->city.HandleOf(car);
      slot.spawnTime = s.now - 60000;
      slot.settled = true;
      CPed* driver = s.Ped(at, static_cast<int16_t>(20 + i % 6));
      driver->pedState = 50;
      driver->byte160 = 3;
      s.world->city.SeatDriver(car, driver);
      club::ActorRecord& a = c.CityActors[static_cast<size_t>(city::kCityWalkerCount + i)];
      a.ped = driver;
      a.handle = s.world->HandleOf(driver);
      a.model = driver->entity.modelIndex;
    }
    for (int32_t i = 0; i < kOtherVehicles; ++i) {
      CVehicle* v = s.world->city.AddCar(static_cast<int16_t>(150 + i % 20), s.Around(seed, 10.0f, 150.0f));
      s.update->Equip(v);
    }
    for (int32_t j = 0; j < city::kCityWalkerCount; ++j) {
      CPed* walker = s.Ped(s.Around(seed, 5.0f, 100.0f), static_cast<int16_t>(30 + j % 8));
      club::ActorRecord& a = c.CityActors[static_cast<size_t>(j)];
      a.ped = walker;
      a.handle = s.world->HandleOf(walker);
      a.model = walker->entity.modelIndex;
    }
    for (int32_t j = 0; j < kOtherPeds; ++j) s.Ped(s.Around(seed, 5.0f, 150.0f), static_cast<int16_t>(40 + j % 10));
    // Every ped's near list holds the next peds of the pool.
    std::vector<CPed*> peds;
    for (int32_t i = 0; i < kPedSlots; ++i)
      if (CPed* p = s.world->PedAt(i); p && !(s.world->pool().flags.get()[i] & game::kPoolSlotFree)) peds.push_back(p);
    for (size_t k = 0; k < peds.size(); ++k) {
      std::vector<CPed*> near;
      for (size_t n = 1; n <= 6; ++n) near.push_back(peds[(k + n) % peds.size()]);
      City::SetNear(peds[k], near);
    }
    // The first frames decide the probes and grow whatever grows once.
    for (int k = 0; k < 50; ++k) s.Tick(k % 10 == 0);
    return made;
  }();
  return built;
}

bool CityAsLaidOut() {
  const city::CityState& c = city::City();
  for (const city::CitySlot& slot : c.CitySlots)
    if (!slot.car || slot.parked || slot.released) return false;
  return true;
}

// The limit of what a tick must touch: the twelve cars resolved and read,
// both pools walked once, and each live ped's near list looked up in the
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
  }
  (void)s;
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

void CountAllocations(benchmark::State& state, bool upkeep) {
  City& s = TheCity();
  int64_t frames = 0;
  testing_support::StartCountingAllocations();
  for (auto _ : state) {
    s.Tick(upkeep);
    ++frames;
  }
  const int64_t allocations = testing_support::StopCountingAllocations();
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
  if (!CityAsLaidOut()) state.SkipWithError("the city is not as laid out");
}

void BM_AllocationsCityTickFrame(benchmark::State& state) { CountAllocations(state, false); }
BENCHMARK(BM_AllocationsCityTickFrame);

void BM_AllocationsCityTickFrameWithUpkeep(benchmark::State& state) { CountAllocations(state, true); }
BENCHMARK(BM_AllocationsCityTickFrameWithUpkeep);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv, {bench::Baseline{"BM_CityTick", "BM_CityTickBaseline"}});
}
