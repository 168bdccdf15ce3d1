// The bounce curve runs for every bounced object in every frame. Measured per
// call against a trivial scale pair (one multiply-add per axis) in the same
// run; the ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "beat/bounce_curve.h"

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

// Prints each run as usual and then the curve's cost per call as a multiple of
// the baseline's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        perCall_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto base = perCall_.find("BM_TrivialBaseline");
    if (base == perCall_.end() || base->second <= 0.0) return;
    for (const auto& [name, t] : perCall_)
      if (name != base->first) std::printf("ratio %s / BM_TrivialBaseline: %.2f\n", name.c_str(), t / base->second);
  }

 private:
  std::map<std::string, double> perCall_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
