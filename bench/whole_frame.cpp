// One whole frame of the synthetic game with a busy street in view (40
// vehicles, 60 peds, 300 scenery objects; [Quorlatine] AllPeople=1
// Vegetation=1): every event in the game's order, the vehicles and scenery
// drawn through their vtable slots and the peds through the ped render
// event. Measured with the plug-in running against the same frame with the
// plug-in inert (loaded, never started: nothing patched, no handler), and
// printed as their ratio and as the plug-in's share of a 60 fps frame. A
// counting allocator reports the heap allocations of a steady frame (after
// the first frames, which grow the plug-in's lists once).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "app/plugin.h"
#include "bench/ratio_reporter.h"
#include "compat/vcmp_ped_layout_fix.h"
#include "core/crash_diagnostics.h"
#include "core/stage.h"
#include "core/watchdog.h"
#include "platform/host/host_diagnostics.h"
#include "platform/host/host_platform.h"
#include "sim/profile_image.h"
#include "sim/street_scene.h"
#include "sim/synthetic_game.h"
#include "sim/synthetic_modules.h"
#include "tests/support/allocation_count.h"

namespace {

constexpr uint64_t kFrameUs = 16667;  // 60 frames a second
constexpr int kWarmFrames = 30;

std::string FreshFolder() {
  char pattern[] = "/tmp/ql_frame_XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  return dir ? std::string(dir) + "/" : std::string("/tmp/");
}

// The game with the street, its plug-in object started or not.
class World {
 public:
  explicit World(bool start) {
    std::ofstream(folder_ + "Quorlatine.ini") << "[Quorlatine]\nAllPeople=1\nVegetation=1\n";
    sim::WriteProfileImage(game_);
    sim::WriteModuleHeader(game_.At(sim::kImageBase), compat::kGameTimeStamp10En,
                           static_cast<uint32_t>(sim::kImageEnd - sim::kImageBase));
    platform::host::AddModule(sim::kImageBase, sim::kImageEnd - sim::kImageBase, folder_ + "gta-vc.exe");
    platform::host::SetOwnModulePath(folder_ + "Quorlatine.asi");
    platform::host::SetTickMs(1000000);
    running_ = start && plugin_.Start() == app::StartupOutcome::Running;
    scene_ = std::make_unique<sim::StreetScene>(game_, sim::StreetSceneSize{});
    for (int i = 0; i < kWarmFrames; ++i) Frame();
  }
  ~World() {
    scene_.reset();
    // What the start-up left outside the plug-in object, as a new process
    // would find it.
    platform::host::CloseKeptFile(core::CrashLogHandle());
    core::ResetCrashDiagnosticsForTest();
    core::ResetWatchdogForTest();
    core::ResetStageForTest();
    platform::host::ClearExceptionHandlers();
    platform::host::ClearStartedThreads();
    platform::host::ClearModules();
  }

  void Frame() {
    game_.RunFrame(scene_->Peds(), [this] { scene_->Draw(); });
    // The fakes' own notes, emptied as they go, so that they keep their storage.
    game_.CallLog().clear();
    scene_->ForgetUpdates();
    platform::host::AdvanceTickUs(kFrameUs);
  }
  bool running() const { return running_; }
  const sim::StreetScene& scene() const { return *scene_; }

 private:
  std::string folder_ = FreshFolder();
  sim::SyntheticGame game_{sim::Build::En10};
  app::Plugin plugin_;
  bool running_ = false;
  std::unique_ptr<sim::StreetScene> scene_;
};

// The steady frames run with the plug-in and the heap allocations made in
// them, over every repetition.
int64_t g_pluginFrames = 0, g_pluginAllocations = 0;

void RunFrames(benchmark::State& state, bool start) {
  World world(start);
  if (start != world.running()) {
    state.SkipWithError("the plug-in did not start as asked");
    return;
  }
  int64_t allocations = 0;
  for (auto _ : state) {
    testing_support::StartCountingAllocations();
    world.Frame();
    allocations += testing_support::StopCountingAllocations();
  }
  if (start) {
    g_pluginFrames += state.iterations();
    g_pluginAllocations += allocations;
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
  state.counters["game_renders_per_frame"] =
      benchmark::Counter(static_cast<double>(world.scene().gameRenders + world.scene().gamePreRenders) /
                         static_cast<double>(state.iterations() + kWarmFrames));
}

void BM_FrameInert(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_FrameInert)->Unit(benchmark::kMicrosecond);

void BM_FrameWithPlugin(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(BM_FrameWithPlugin)->Unit(benchmark::kMicrosecond);

// Adds the plug-in's share of a 60 fps frame to the ratios (times in
// microseconds, the benchmarks' unit).
class FrameReporter : public bench::RatioReporter {
 public:
  FrameReporter() : RatioReporter(std::vector<bench::Baseline>{{"", "BM_FrameInert"}}) {}
  void Finalize() override {
    RatioReporter::Finalize();
    const double inert = TimeOf("BM_FrameInert"), with = TimeOf("BM_FrameWithPlugin");
    if (inert > 0 && with > 0)
      std::printf("plug-in share of a 60 fps frame: %.2f %% (%.1f us of %.0f us)\n",
                  100.0 * (with - inert) / static_cast<double>(kFrameUs), with - inert, static_cast<double>(kFrameUs));
    if (g_pluginFrames > 0)
      std::printf("heap allocations in %lld steady frames with the plug-in: %lld\n",
                  static_cast<long long>(g_pluginFrames), static_cast<long long>(g_pluginAllocations));
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = bench::WithRepetitions(argc, argv);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  FrameReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
