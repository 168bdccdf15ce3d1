#pragma once
// Figures as ratios against a baseline measured in the same run: each run is
// reported as usual, then every other benchmark's time per iteration as a
// multiple of its baseline's.
//
// The machines these run on are shared, so a single timing of each benchmark
// one after the other says more about the neighbours than about the code.
// Unless the command line says otherwise, every benchmark is therefore
// repeated five times in random interleaving and the ratios are taken from
// the medians of CPU time (time the process actually ran).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/plugin.h"

namespace bench {

// Benchmarks whose name starts with `prefix` are compared with `name`.
struct Baseline {
  const char* prefix;
  const char* name;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<Baseline> baselines) : baselines_(std::move(baselines)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians_[name] = r.GetAdjustedCPUTime();
      else if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        singles_[name] = r.GetAdjustedCPUTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, t] : singles_)
      if (!medians_.count(name)) medians_[name] = t;
    for (const auto& [name, t] : medians_) {
      const Baseline* base = BaselineOf(name);
      if (!base || name == base->name) continue;
      const auto b = medians_.find(base->name);
      if (b == medians_.end() || b->second <= 0.0) continue;
      std::printf("ratio %s / %s: %.2f\n", name.c_str(), base->name, t / b->second);
    }
  }
  // The median CPU time per iteration of a benchmark, 0 when it did not run.
  double TimeOf(const std::string& name) const {
    const auto it = medians_.find(name);
    return it == medians_.end() ? 0.0 : it->second;
  }

 private:
  const Baseline* BaselineOf(const std::string& name) const {
    const Baseline* best = nullptr;
    for (const Baseline& b : baselines_)
      if (name.rfind(b.prefix, 0) == 0 && (!best || std::strlen(b.prefix) > std::strlen(best->prefix))) best = &b;
    return best;
  }

  std::vector<Baseline> baselines_;
  std::map<std::string, double> medians_, singles_;
};

// The command line with the repeated, interleaved runs added unless it asks
// for repetitions itself.
inline std::vector<char*> WithRepetitions(int argc, char** argv) {
  static char repetitions[] = "--benchmark_repetitions=5";
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  std::vector<char*> out(argv, argv + argc);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0) return out;
  out.insert(out.begin() + 1, {repetitions, interleaving, aggregates});
  return out;
}

// A benchmark program's main: runs every benchmark on a plug-in object of
// its own and reports ratios.
inline int RunWithRatios(int argc, char** argv, std::initializer_list<Baseline> baselines) {
  // The plug-in's state for the paths measured, as the DLL has it.
  app::Plugin plugin;
  std::vector<char*> args = WithRepetitions(argc, argv);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter(baselines);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

inline int RunWithRatios(int argc, char** argv, const char* baseline) {
  return RunWithRatios(argc, argv, {Baseline{"", baseline}});
}

}  // namespace bench
