// The mouse-camera test the game makes for every walking ped, through the
// free camera's replacement: 100 other peds and the player per round, against
// the plain calls of the stock test for the same peds in the same run (the
// call seam's cost is in both).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/ratio_reporter.h"
#include "camera/free_camera_hooks.h"
#include "camera/free_camera_tables.h"
#include "camera/state.h"
#include "game/addresses.h"
#include "game/call.h"
#include "tests/support/doubles/camera_scene.h"
#include "sim/profile_image.h"
#include "sim/synthetic_game.h"

namespace {

constexpr int kOtherPeds = 100;

struct Street {
  sim::SyntheticGame game{sim::Build::En10};
  std::vector<CPed*> peds;  // the player last
  void* pad = nullptr;
  void* camera = nullptr;

  Street() {
    sim::WriteProfileImage(game);
    pad = game.Allocate(0x200);
    for (int i = 0; i <= kOtherPeds; ++i) peds.push_back(static_cast<CPed*>(game.Allocate(0x400)));
    const uint32_t player = game::AddrOf(peds.back());
    std::memcpy(reinterpret_cast<void*>(sim::OperandTarget(camera::kPlayersPedOperand)), &player, 4);
    camera = reinterpret_cast<void*>(sim::OperandTarget(camera::kFollowCameraOperand));
    void* p = pad;
    game.RegisterFunction<void*(int32_t)>(game::Resolve(game::Sym::PadGetPad), [p](int32_t) { return p; });
    game.RegisterFunction<bool(void*)>(game::Resolve(game::Sym::CamUsing3rdPersonMouseCam), [](void* c) {
      benchmark::DoNotOptimize(c);
      return true;
    });
    camera::FreeCameraState& s = camera::Camera().freeCamera;
    s.installed = s.on = s.operandsAgree = true;
  }
};

Street& TheStreet() {
  static auto* street = new Street();
  return *street;
}

void BM_StockMouseCamTest(benchmark::State& state) {
  Street& s = TheStreet();
  const auto stock = static_cast<game::GameAddr>(game::Resolve(game::Sym::CamUsing3rdPersonMouseCam));
  for (auto _ : state)
    for (CPed* ped : s.peds) {
      benchmark::DoNotOptimize(ped);
      benchmark::DoNotOptimize(game::CallGameThis<bool(void*)>(stock, s.camera));
    }
  state.SetItemsProcessed(state.iterations() * (kOtherPeds + 1));
}
BENCHMARK(BM_StockMouseCamTest);

void BM_FreeCameraMouseCamTest(benchmark::State& state) {
  Street& s = TheStreet();
  for (auto _ : state)
    for (CPed* ped : s.peds) benchmark::DoNotOptimize(camera::UsingMouseCamHook(s.camera, ped));
  state.SetItemsProcessed(state.iterations() * (kOtherPeds + 1));
}
BENCHMARK(BM_FreeCameraMouseCamTest);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, "BM_StockMouseCamTest"); }
