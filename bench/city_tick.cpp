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
// each kind and of a control step ("allocs_per_frame", 0 expected), and the
// host's memory map the readable-memory checks they made
// ("memory_checks_per_frame": each is a system call in the game).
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
#include "tests/support/allocation_count.h"
#include "tests/support/busy_city.h"

namespace {

using busycity::BusyCity;
using busycity::kCabModel;
using busycity::kNearCount;
using busycity::kNearList;
using busycity::kNearSlots;

// What the tick's trackers keep: the vehicles within 120 m, at most 64, and
// the driverless cabs within 150 m.
constexpr float kStandingReachSq = 120.0f * 120.0f;
constexpr int32_t kStandingRoom = 64;
constexpr float kCabReachSq = 150.0f * 150.0f;

// Built once and never torn down: the world's state lives in a plug-in object
// that is gone before static destruction.
BusyCity& TheCity() {
  static BusyCity* built = new BusyCity;
  return *built;
}

bool CityAsLaidOut() { return TheCity().AsLaidOut(); }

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
  BusyCity& s = TheCity();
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
             (car->driver.get() == slot.car->driver.get() ? 1.0f : 0.0f) + (car->lastHitEntity ? 1.0f : 0.0f);
    }
    const auto* vflags = reinterpret_cast<const uint8_t*>(vehicles->flags);
    for (int32_t i = 0; i < vehicles->size; ++i) {
      if (vflags[i] & game::kPoolSlotFree) continue;
      const auto* v =
          reinterpret_cast<const CVehicle*>(vehicles->entries + static_cast<uintptr_t>(i) * vehicles->entrySize);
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
  BusyCity& s = TheCity();
  for (auto _ : state) s.Tick(false);
  if (!CityAsLaidOut()) state.SkipWithError("the city is not as laid out");
}
BENCHMARK(BM_CityTickFrame);

void BM_CityTickFrameWithUpkeep(benchmark::State& state) {
  BusyCity& s = TheCity();
  for (auto _ : state) s.Tick(true);
  if (!CityAsLaidOut()) state.SkipWithError("the city is not as laid out");
}
BENCHMARK(BM_CityTickFrameWithUpkeep);

// The twelve cars' control step as the game would make it without the
// city: the stock ProcessControl for each, in a new frame.
void BM_CityControlStepBaseline(benchmark::State& state) {
  BusyCity& s = TheCity();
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
  BusyCity& s = TheCity();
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
  BusyCity& s = TheCity();
  int64_t frames = 0;
  const uint64_t queriesBefore = platform::host::MemoryQueryCount();
  testing_support::StartCountingAllocations();
  for (auto _ : state) {
    if (step == Step::Control)
      s.ControlStep();
    else
      s.Tick(step == Step::FrameWithUpkeep);
    ++frames;
  }
  const int64_t allocations = testing_support::StopCountingAllocations();
  const uint64_t queries = platform::host::MemoryQueryCount() - queriesBefore;
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
  state.counters["memory_checks_per_frame"] = frames ? static_cast<double>(queries) / static_cast<double>(frames) : 0.0;
  if (!CityAsLaidOut()) state.SkipWithError("the city is not as laid out");
}

void BM_AllocationsCityTickFrame(benchmark::State& state) { CountAllocations(state, Step::Frame); }
BENCHMARK(BM_AllocationsCityTickFrame);

void BM_AllocationsCityTickFrameWithUpkeep(benchmark::State& state) { CountAllocations(state, Step::FrameWithUpkeep); }
BENCHMARK(BM_AllocationsCityTickFrameWithUpkeep);

void BM_AllocationsCityControlStep(benchmark::State& state) { CountAllocations(state, Step::Control); }
BENCHMARK(BM_AllocationsCityControlStep);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(
      argc, argv,
      {bench::Baseline{"BM_CityTick", "BM_CityTickBaseline"},
       bench::Baseline{"BM_CityControlStep", "BM_CityControlStepBaseline", nullptr, bench::kFloorNote}});
}
