// The per-vehicle render path: the game calls PreRender and Render of every
// drawn vehicle through the patched slots, and the next frame restores what
// the hooks changed. Measured against the limit of its work in the same run:
// per car, the LTM transform of its wheels' vertices, their height scaled in
// the vehicle's frame, the two minima, and the 64-byte save, scale and
// restore of the body frame, over flat copies of the same vertices with
// nothing around it. The vertex arithmetic of the limit is the bounce's own
// SSE2 fold (the fastest form of it we have); the same arithmetic as a plain
// scalar loop, the plain calls of the game's two entries and the hooks with
// the bounce off are printed beside it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "beat/beat_clock.h"
#include "beat/bounce_curve.h"
#include "beat/bounce_settings.h"
#include "beat/dj_state.h"
#include "beat/state.h"
#include "bench/limit_loops.h"
#include "bench/ratio_reporter.h"
#include "bounce/frame_math.h"
#include "bounce/height_fold.h"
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

// The same cars as flat arrays: each wheel's vertices with the wheel's world
// matrix, the car's placement and a copy of its body frame's matrix.
struct LimitStreet {
  struct Wheel {
    std::vector<RwV3d> vertices;
    RwMatrix ltm;
  };
  struct Car {
    Wheel wheels[4];
    RwMatrix placement;
    RwMatrix frame;
  };
  std::vector<Car> cars;

  explicit LimitStreet(Street& s) {
    for (CVehicle* v : s.cars) {
      const auto* car = reinterpret_cast<const CAutomobile*>(v);
      Car c;
      for (int i = 0; i < 4; ++i) {
        const RwFrame* wheel = car->frames[i + 1].get();
        const auto* atomic = reinterpret_cast<const game::RpAtomic*>(
            reinterpret_cast<const uint8_t*>(wheel->objectList.next.get()) - offsetof(game::RpAtomic, inFrame));
        const game::RpGeometry* g = atomic->geometry.get();
        const RwV3d* p = g->morphTargets->vertices.get();
        c.wheels[i] = {std::vector<RwV3d>(p, p + g->vertexCount), RwWorld::World(wheel)};
      }
      c.placement = v->entity.placement;
      c.frame = v->entity.rwObject->parent->modelling;
      cars.push_back(c);
    }
  }
};

// One pass over the street's flat copies with the given vertex fold.
template <class FoldWheel>
void RunLimit(benchmark::State& state, FoldWheel fold) {
  LimitStreet street(TheStreet());
  beat::Beat().PluginBounceSettings = BounceSettings{};
  beat::Beat().BeatPhase = 0.3;
  const beat::BounceScales s = beat::CurrentBounceAmount();
  std::vector<RwMatrix> saved(street.cars.size());
  for (auto _ : state) {
    for (size_t n = 0; n < street.cars.size(); ++n) {
      LimitStreet::Car& car = street.cars[n];
      bench::LimitMinima minima;
      fold(car, s, minima);
      saved[n] = bench::LimitScaleFrame(car.frame, s.horizontal, s.vertical, minima.Lift());
      benchmark::DoNotOptimize(car.frame);
    }
    for (size_t n = 0; n < street.cars.size(); ++n) street.cars[n].frame = saved[n];
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVehicles);
}

void BM_LimitLoop(benchmark::State& state) {
  RunLimit(state, [](const LimitStreet::Car& car, const beat::BounceScales& s, bench::LimitMinima& minima) {
    const FrameAxes axes = PrepareFrameAxes(car.placement);
    for (const LimitStreet::Wheel& w : car.wheels)
      FoldMeshHeights(w.vertices.data(), static_cast<int32_t>(w.vertices.size()), w.ltm, axes, car.placement.pos,
                      s.horizontal, s.vertical, minima.unscaled, minima.scaled);
  });
}
BENCHMARK(BM_LimitLoop);

// The same arithmetic one vertex at a time.
void BM_ScalarLoop(benchmark::State& state) {
  RunLimit(state, [](const LimitStreet::Car& car, const beat::BounceScales& s, bench::LimitMinima& minima) {
    const bench::LimitAxes axes(car.placement);
    for (const LimitStreet::Wheel& w : car.wheels)
      bench::LimitMeshHeights(w.vertices, w.ltm, axes, car.placement.pos, s.horizontal, s.vertical, minima);
  });
}
BENCHMARK(BM_ScalarLoop);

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
    // As the game draws them: inside a drawing pass, restored by the next frame.
    beat::BeginDrawingPass();
    for (CVehicle* v : s.cars) {
      TransportPreRenderHook(v);
      TransportRenderHook(v);
    }
    beat::EndDrawingPass();
    RestoreRenderFrames();
    s.rw.updates.clear();  // the fake's own record of updates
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
    // As the game draws them: inside a drawing pass, restored by the next frame.
    beat::BeginDrawingPass();
    for (CVehicle* v : s.cars) {
      TransportPreRenderHook(v);
      TransportRenderHook(v);
    }
    beat::EndDrawingPass();
    RestoreRenderFrames();
    s.rw.updates.clear();  // the fake's own record of updates
  }
  beat::Beat().PluginBounceSettings = BounceSettings{};
  state.SetItemsProcessed(state.iterations() * kVehicles);
}
BENCHMARK(BM_HookPathOff);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, "BM_LimitLoop"); }
