// The per-vehicle render path: the game calls PreRender and Render of every
// drawn vehicle through the patched slots, and the next frame restores what
// the hooks changed. Measured per vehicle against the plain calls of the
// game's two entries in the same run (the call seam's cost is in both); the
// ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "beat/beat_clock.h"
#include "beat/bounce_settings.h"
#include "beat/state.h"
#include "bench/ratio_reporter.h"
#include "bounce/render_restore.h"
#include "bounce/state.h"
#include "bounce/vehicle_render_hooks.h"
#include "game/call.h"
#include "sim/rw_world.h"
#include "sim/synthetic_game.h"

using namespace beat;
using namespace bounce;
using namespace game;
using namespace sim;

namespace {

using game::RwFrame;
using game::RwV3d;
using render_test::Placement;
using render_test::RwWorld;

constexpr int kVehicles = 32;
constexpr int kWheelVertices = 240;

// A street of cars: a body clump with four wheel frames, each holding a wheel
// mesh; the game's entries do nothing.
struct Street {
  sim::SyntheticGame game{sim::Build::Steam};
  RwWorld rw{game};
  std::vector<CVehicle*> cars;

  Street() {
    rw.Install();
    const auto entry = static_cast<game::GameAddr>(game.NewFakeFunctionAddress());
    game.RegisterFunction<void(CVehicle*)>(entry, [](CVehicle* v) { benchmark::DoNotOptimize(v); });
    bounce::Bounce().OriginalTransportRender[kVehicleAutomobile] = entry;
    bounce::Bounce().OriginalTransportPreRender[kVehicleAutomobile] = entry;
    std::vector<RwV3d> ring;
    for (int i = 0; i < kWheelVertices; ++i) {
      const float a = static_cast<float>(i) * 6.2831853f / kWheelVertices;
      ring.push_back({(i % 2) ? 0.1f : -0.1f, 0.35f * std::sin(a), 0.35f * std::cos(a)});
    }
    for (int n = 0; n < kVehicles; ++n) {
      auto* car = rw.New<CAutomobile>(0x400);
      car->vehicle.vehicleType = kVehicleAutomobile;
      car->vehicle.entity.modelIndex = 130;
      car->vehicle.entity.placement = Placement({float(n) * 6, 0, 1});
      RwFrame* body = rw.Frame(car->vehicle.entity.placement);
      car->vehicle.entity.rwObject.set(rw.Clump(body));
      const RwV3d offsets[4] = {{-0.8f, 1.3f, -0.2f}, {0.8f, 1.3f, -0.2f}, {-0.8f, -1.3f, -0.2f}, {0.8f, -1.3f, -0.2f}};
      for (int i = 0; i < 4; ++i) {
        RwFrame* wheel = rw.Frame(Placement(offsets[i]), body);
        rw.Atomic(wheel, ring);
        car->frames[i + 1].set(wheel);
      }
      rw.Frame(Placement({0, 0, 0.5f}), body);  // a door, a bonnet: frames without wheels
      cars.push_back(&car->vehicle);
    }
    ReserveRenderRestoreLists();
  }
  ~Street() {
    for (auto& e : bounce::Bounce().OriginalTransportRender) e = 0;
    for (auto& e : bounce::Bounce().OriginalTransportPreRender) e = 0;
  }
};

Street& TheStreet() {
  static auto* street = new Street();
  return *street;
}

void BM_PlainGameCalls(benchmark::State& state) {
  Street& s = TheStreet();
  const game::GameAddr pre = bounce::Bounce().OriginalTransportPreRender[kVehicleAutomobile];
  const game::GameAddr render = bounce::Bounce().OriginalTransportRender[kVehicleAutomobile];
  for (auto _ : state) {
    for (CVehicle* v : s.cars) {
      game::CallGameThis<void(CVehicle*)>(pre, v);
      game::CallGameThis<void(CVehicle*)>(render, v);
    }
  }
  state.SetItemsProcessed(state.iterations() * kVehicles);
}
BENCHMARK(BM_PlainGameCalls);

// Through the hooks with the bounce on: the ground anchor walks 960 wheel
// vertices per car, the body is scaled, and the restore of the next frame
// writes it back.
void BM_HookPathBouncing(benchmark::State& state) {
  Street& s = TheStreet();
  beat::Beat().PluginBounceSettings = BounceSettings{};
  beat::Beat().BeatPhase = 0.3;
  for (auto _ : state) {
    for (CVehicle* v : s.cars) {
      TransportPreRenderHook(v);
      TransportRenderHook(v);
    }
    RestoreRenderFrames();
  }
  state.SetItemsProcessed(state.iterations() * kVehicles);
}
BENCHMARK(BM_HookPathBouncing);

// Through the hooks with the bounce off (amplitude 0): only the decisions.
void BM_HookPathOff(benchmark::State& state) {
  Street& s = TheStreet();
  beat::Beat().PluginBounceSettings = BounceSettings{};
  beat::Beat().PluginBounceSettings.Amplitude = 0.0;
  for (auto _ : state) {
    for (CVehicle* v : s.cars) {
      TransportPreRenderHook(v);
      TransportRenderHook(v);
    }
    RestoreRenderFrames();
  }
  beat::Beat().PluginBounceSettings = BounceSettings{};
  state.SetItemsProcessed(state.iterations() * kVehicles);
}
BENCHMARK(BM_HookPathOff);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, "BM_PlainGameCalls"); }
