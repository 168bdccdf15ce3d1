// The overtaking planner may simulate up to 16 passes every 0.1 s, and a pass
// that cannot end runs the simulation to its last step. Measured at that
// limit (800 steps of 0.05 s) against the bare speed integration of the same
// 800 steps written out by hand, recording the same samples; the ratio is
// printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/ratio_reporter.h"
#include "taxi/pass_profile.h"

using namespace taxi;

namespace {

// A move out so long that the cab is still on it when the simulation gives
// up, behind a blocker far enough ahead never to be reached.
struct LongPass {
  taxi::PassLaneProfile profile = taxi::PlanMinimumJerkProfile(0, 0, 0, 3.5f, 1000);
  float target = 3.5f;
  float speed = 6;
  float wanted = 10;
  taxi::PassBlocker blocker{500, 0, 10, 2.5f, 1.1f};
};

void BM_SpeedIntegrationBaseline(benchmark::State& state) {
  const LongPass in;
  std::vector<taxi::PassPlanSample> samples(800);
  float speed = in.speed;
  float aim = std::min(std::clamp(in.wanted, 3.0f, 18.0f), taxi::PassProfileSpeedLimit(in.profile));
  for (auto _ : state) {
    benchmark::DoNotOptimize(speed);
    benchmark::DoNotOptimize(aim);
    float v = std::max(speed, 0.0f);
    float t = 0;
    float x = 0;
    for (int32_t i = 0; i < 800; ++i) {
      samples[i] = {t, x, 0.0f, v};
      const float diff = aim - v;
      if (diff > 0.0f) {
        v += std::min(diff, 0.225f);
      } else {
        const float rate = diff < -3.0f ? 8.0f : 4.5f;
        v += std::max(-rate * 0.05f, diff);
      }
      t += 0.05f;
      x += v * 0.05f;
    }
    benchmark::DoNotOptimize(samples.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SpeedIntegrationBaseline);

void BM_EvaluatePassPlan(benchmark::State& state) {
  const LongPass in;
  taxi::PassPlanResult result;
  float speed = in.speed;
  for (auto _ : state) {
    benchmark::DoNotOptimize(speed);
    taxi::EvaluatePassPlan(taxi::kPassOut, in.profile, 0, in.target, speed, in.wanted, in.blocker, 0, 0.9f, result);
    benchmark::DoNotOptimize(result.samples.data());
    benchmark::ClobberMemory();
  }
  if (result.samples.size() != 800 || result.reason != "pass too long")
    state.SkipWithError("the pass did not run to the step limit");
}
BENCHMARK(BM_EvaluatePassPlan);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, "BM_SpeedIntegrationBaseline"); }
