// The widescreen correction's arithmetic runs at each of the game's five
// aspect calls and each SetFOV, every drawn frame: the aspect and HUD scale
// of the screen, the Hor+ FOV. Measured per frame's worth (five aspects, one
// FOV) against the same trigonometry written inline without the checks, in
// the same run; the ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/ratio_reporter.h"
#include "display/widescreen_math.h"

using namespace display;

namespace {

// Screens and FOVs that move every iteration, so nothing is folded away.
struct Inputs {
  int32_t width = 1920;
  int32_t height = 1080;
  float fov = 70.0f;
  void Next() {
    width = width >= 3840 ? 1024 : width + 16;
    fov = fov >= 100.0f ? 40.0f : fov + 0.25f;
  }
};

void BM_InlineBaseline(benchmark::State& state) {
  Inputs in;
  for (auto _ : state) {
    float aspect = 0.0f;
    for (int i = 0; i < 5; ++i) aspect += static_cast<float>(in.width) / static_cast<float>(in.height);
    const double h = std::atan(std::tan(in.fov * 3.14159265358979323846 / 360.0) * (aspect / 5.0) * 0.75);
    benchmark::DoNotOptimize(aspect);
    benchmark::DoNotOptimize(h * 360.0 / 3.14159265358979323846);
    in.Next();
  }
}
BENCHMARK(BM_InlineBaseline);

void BM_WidescreenFrame(benchmark::State& state) {
  Inputs in;
  for (auto _ : state) {
    float aspect = 0.0f, scale = 0.0f;
    for (int i = 0; i < 5; ++i) {
      aspect = ScreenAspect(in.width, in.height);
      scale = HudScaleX(true, false, aspect);
    }
    benchmark::DoNotOptimize(scale);
    benchmark::DoNotOptimize(CorrectFov(in.fov, aspect, true, false));
    in.Next();
  }
}
BENCHMARK(BM_WidescreenFrame);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, "BM_InlineBaseline"); }
