// The club crowd's driver runs once per game frame over the whole cast.
// Measured: one driver frame with 60 live guests dancing on the floor of
// the synthetic 1.0 EN club, against the least a frame must do for each of
// them in the same run: read the ped pool, resolve the 60 handles and read
// each ped's health. The ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

#include "bench/club_floor.h"
#include "bench/ratio_reporter.h"
#include "club/ped_memory.h"
#include "club/state.h"
#include "game/pool.h"

namespace {

void BM_ResolveAndReadHealthBaseline(benchmark::State& state) {
  bench::ClubFloor floor;
  if (!floor.AllLive()) state.SkipWithError("the cast was not created");
  float sum = 0.0f;
  for (auto _ : state) {
    const std::optional<game::PoolView> pool = game::ReadPedPool();
    if (!pool) continue;
    for (const club::ActorRecord& r : club::Club().ClubActors) {
      const uintptr_t ped = pool->Resolve(r.handle);
      if (ped == reinterpret_cast<uintptr_t>(r.ped)) sum += *club::GetPedHealthPtr(r.ped);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ResolveAndReadHealthBaseline);

void BM_DriverFrame(benchmark::State& state) {
  bench::ClubFloor floor;
  if (!floor.AllLive()) state.SkipWithError("the cast was not created");
  int frames = 0;
  for (auto _ : state) {
    floor.Frame();
    if (++frames % bench::kClubFramesBetweenClears == 0) {
      state.PauseTiming();
      floor.world.ClearRecords();
      state.ResumeTiming();
    }
  }
  if (club::Club().crowd.counts.localPeds != bench::kClubGuests) state.SkipWithError("not every guest was looked after");
}
BENCHMARK(BM_DriverFrame);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv, {{"", "BM_ResolveAndReadHealthBaseline", nullptr, bench::kFloorNote}});
}
