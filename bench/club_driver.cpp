// The club crowd's driver runs once per game frame over the whole cast.
// Measured: one driver frame with 60 live guests dancing on the floor of
// the synthetic 1.0 EN club, against the least a frame must do for each of
// them in the same run: read the ped pool, resolve the 60 handles and read
// each ped's health. The ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "app/plugin.h"
#include "bench/ratio_reporter.h"
#include "club/club_local_transform.h"
#include "club/local_crowd.h"
#include "club/ped_memory.h"
#include "club/state.h"
#include "core/frame_context.h"
#include "game/pool.h"
#include "platform/host/host_platform.h"
#include "tests/support/club_world.h"

namespace {

constexpr int kGuests = 60;
constexpr uint32_t kFrameMs = 16;
// The world's records (blends, orders) are dropped this often, outside the
// timing, so a long run keeps its memory flat.
constexpr int kFramesBetweenClears = 256;

club::Vec3 Local(float u, float v, float z) {
  const club::Vec2 w = club::ClubLocalToWorld(u, v);
  return {w.x, w.y, z};
}

// The club running with the player on the dance floor and 60 guests, six
// rows of ten, every one of them created and dancing; on a plug-in object
// of its own, as each run starts the club afresh.
struct Floor {
  app::Plugin plugin;
  clubworld::ClubWorld world{kGuests + 8};
  uint64_t now = 500000;

  Floor() {
    club::Club().LocalCrowd = 1;
    world.loadSteps = 0;
    world.LoadAnimBlock(sim::ClubGame::kStripBlock);
    world.LoadAnimBlock(sim::ClubGame::kRiotBlock);
    const club::Vec3 at = Local(13.5f, 0.0f, 9.94f);
    world.AddPlayer({at.x, at.y, at.z});
    std::vector<club::ActorRecord> cast(kGuests);
    for (int i = 0; i < kGuests; ++i) {
      club::ActorRecord& r = cast[static_cast<size_t>(i)];
      r.model = 20 + i % 40;
      r.danceAnim = 226 + i % 7;
      r.home = Local(1.0f + static_cast<float>(i % 10), -4.5f + 1.5f * static_cast<float>(i / 10), 9.94f);
      r.heading = 1.0f;
    }
    club::Club().ClubActors = std::move(cast);
    // Creation is spaced 150 ms apart: enough frames for all of them.
    for (int i = 0; i < 1000; ++i) Frame();
    world.ClearRecords();
  }

  void Frame() {
    core::FrameContext frame;
    frame.tickMs = now;
    frame.windowInFront = true;
    club::UpdateLocalCrowd(frame);
    now += kFrameMs;
    platform::host::SetTickMs(now);
  }

  bool AllLive() const {
    for (const club::ActorRecord& r : club::Club().ClubActors)
      if (!r.ped || r.removed) return false;
    return true;
  }
};

void BM_ResolveAndReadHealthBaseline(benchmark::State& state) {
  Floor floor;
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
  Floor floor;
  if (!floor.AllLive()) state.SkipWithError("the cast was not created");
  int frames = 0;
  for (auto _ : state) {
    floor.Frame();
    if (++frames % kFramesBetweenClears == 0) {
      state.PauseTiming();
      floor.world.ClearRecords();
      state.ResumeTiming();
    }
  }
  if (club::Club().crowd.counts.localPeds != kGuests) state.SkipWithError("not every guest was looked after");
}
BENCHMARK(BM_DriverFrame);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv, {{"", "BM_ResolveAndReadHealthBaseline", nullptr, bench::kFloorNote}});
}
