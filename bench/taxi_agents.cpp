// Every driven frame collects the agents round the cab over the whole
// vehicle and ped pools and scans them along the route. Measured over a full
// vehicle pool of 110 slots (60 vehicles within reach of the cab, 49 beyond
// it) and a 24-point route, against a hand-written loop that reads every
// slot's flag byte and position and counts what lies within reach; the
// ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/ratio_reporter.h"
#include "game/pool.h"
#include "taxi/agents.h"
#include "taxi/route_scan.h"
#include "tests/support/taxi_world.h"

namespace {

constexpr int32_t kSlots = 110;
constexpr int32_t kInReach = 60;

struct Street {
  std::unique_ptr<taxiworld::TaxiWorld> world;
  std::vector<taxi::Vec3> route;
  // The last collection.
  std::vector<taxi::TaxiAgent> agents;
  std::vector<CEntity*> objects;
  int32_t vehicles = 0;

  void Collect() { taxi::CollectTaxiAgents(world->cab(), agents, objects, vehicles); }
};

// Built once and never torn down: the world's state lives in a plug-in object
// that is gone before static destruction.
Street& TheStreet() {
  static Street& street = *[] {
    auto* made = new Street;
    Street& s = *made;
    s.world = std::make_unique<taxiworld::TaxiWorld>(kSlots, 8);
    s.world->street().RemovePlayer();
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int32_t i = 0; i < kSlots - 1; ++i) {
      const bool near = i < kInReach;
      const float distance = near ? 5.0f + 100.0f * next() : 120.0f + 300.0f * next();
      const float angle = 6.2831853f * next();
      CVehicle* v = s.world->street().AddVehicle(static_cast<int16_t>(130 + i % 60),
                                                 {distance * std::cos(angle), distance * std::sin(angle), 0},
                                                 {std::cos(angle), std::sin(angle)}, i % 7 == 0 ? 5 : 0);
      sim::TaxiStreet::SetMoveSpeed(v, {0.1f * next(), 0.1f * next()});
    }
    for (int32_t i = 0; i < 24; ++i)
      s.route.push_back({0.5f * static_cast<float>(i % 3), 4.0f * static_cast<float>(i), 0});
    s.Collect();
    return made;
  }();
  return street;
}

void BM_PoolWalkBaseline(benchmark::State& state) {
  Street& s = TheStreet();
  const game::Pool& pool = s.world->street().vehiclePool();
  const uint8_t* flags = pool.flags.get();
  const uint8_t* entries = pool.entries.get();
  int32_t count = 0;
  for (auto _ : state) {
    count = 0;
    for (int32_t i = 0; i < pool.size; ++i) {
      if (flags[i] & game::kPoolSlotFree) continue;
      const uint8_t* v = entries + static_cast<size_t>(i) * game::kVehiclePoolEntrySize;
      float x, y;
      std::memcpy(&x, v + 0x34, 4);
      std::memcpy(&y, v + 0x38, 4);
      count += x * x + y * y <= 12100.0f ? 1 : 0;
    }
    benchmark::DoNotOptimize(count);
  }
  if (count != kInReach + 1) state.SkipWithError("the street is not as laid out");
}
BENCHMARK(BM_PoolWalkBaseline);

void BM_CollectTaxiAgents(benchmark::State& state) {
  Street& s = TheStreet();
  for (auto _ : state) {
    s.Collect();
    benchmark::DoNotOptimize(s.agents.data());
  }
  if (s.vehicles != kInReach) state.SkipWithError("the street is not as laid out");
}
BENCHMARK(BM_CollectTaxiAgents);

void BM_ScanRouteObstacles(benchmark::State& state) {
  Street& s = TheStreet();
  for (auto _ : state) {
    const taxi::RouteScanResult scan = taxi::ScanRouteObstacles(s.route, {0, 0, 0}, 12.0f, s.agents, 0, 1);
    benchmark::DoNotOptimize(scan.cap);
  }
}
BENCHMARK(BM_ScanRouteObstacles);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, "BM_PoolWalkBaseline"); }
