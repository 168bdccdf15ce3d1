#pragma once
// Figures as ratios against a baseline measured in the same run: each run is
// reported as usual, then every other benchmark's time per iteration as a
// multiple of the baseline's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/plugin.h"

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::string baseline) : baseline_(std::move(baseline)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
        times_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto base = times_.find(baseline_);
    if (base == times_.end() || base->second <= 0.0) return;
    for (const auto& [name, t] : times_)
      if (name != baseline_) std::printf("ratio %s / %s: %.2f\n", name.c_str(), baseline_.c_str(), t / base->second);
  }

 private:
  std::string baseline_;
  std::map<std::string, double> times_;
};

// A benchmark program's main: runs every benchmark on a plug-in object of
// its own and reports ratios.
inline int RunWithRatios(int argc, char** argv, const char* baseline) {
  // The plug-in's state for the paths measured, as the DLL has it.
  app::Plugin plugin;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(baseline);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
