// The bounce curve runs for every bounced object in every frame. Measured per
// call against a trivial scale pair (one multiply-add per axis) in the same
// run; the ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ratio_reporter.h"
#include "beat/bounce_curve.h"

using namespace beat;

namespace {

// Phases spread over several beats, negative ones included, so every branch of
// the fold and of the easings is taken.
double NextPhase(double p) { return p > 3.0 ? p - 6.123 : p + 0.0137; }

BounceScales TrivialScales(double phase, const BounceSettings& settings) {
  const double s = phase * settings.Amplitude;
  return {static_cast<float>(1.0 + s), static_cast<float>(1.0 - s)};
}

void BM_TrivialBaseline(benchmark::State& state) {
  BounceSettings settings;
  double phase = -2.5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TrivialScales(phase, settings));
    phase = NextPhase(phase);
  }
}
BENCHMARK(BM_TrivialBaseline);

void BM_ComputeBounceScales(benchmark::State& state) {
  BounceSettings settings;
  settings.Easing = static_cast<int32_t>(state.range(0));
  double phase = -2.5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ComputeBounceScales(phase, settings));
    phase = NextPhase(phase);
  }
}
BENCHMARK(BM_ComputeBounceScales)->DenseRange(0, 3);


}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, "BM_TrivialBaseline"); }
