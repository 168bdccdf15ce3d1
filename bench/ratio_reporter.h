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

// Benchmarks whose name starts with `prefix` are compared with `name`; of
// several baselines that match, those of the longest prefix all count. With
// `faster` set the limit is whichever of the two ran faster in this run (two
// ways of writing the same work: the faster one is the honest limit). A note
// is printed beside the ratio.
struct Baseline {
  const char* prefix;
  const char* name;
  const char* faster = nullptr;
  const char* note = nullptr;
};

// Said beside a baseline that only reads what the path must look at (no
// hand-written form of the path's own decisions): the least any code could
// spend, far below what the path's work needs.
constexpr const char* kFloorNote = "a floor of touching the data, not a limit";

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
      for (const Baseline* base : BaselinesOf(name)) {
        if (name == base->name || (base->faster && name == base->faster)) continue;
        const char* limit = base->name;
        double limitTime = TimeOf(limit);
        if (base->faster && TimeOf(base->faster) > 0.0 && (limitTime <= 0.0 || TimeOf(base->faster) < limitTime)) {
          limit = base->faster;
          limitTime = TimeOf(limit);
        }
        if (limitTime <= 0.0) continue;
        std::printf("ratio %s / %s: %.2f", name.c_str(), limit, t / limitTime);
        if (base->faster) std::printf(" (the faster of %s and %s)", base->name, base->faster);
        if (base->note) std::printf(" (%s)", base->note);
        std::printf("\n");
      }
    }
  }
  // The median CPU time per iteration of a benchmark, 0 when it did not run.
  double TimeOf(const std::string& name) const {
    const auto it = medians_.find(name);
    return it == medians_.end() ? 0.0 : it->second;
  }

 private:
  std::vector<const Baseline*> BaselinesOf(const std::string& name) const {
    size_t longest = 0;
    std::vector<const Baseline*> out;
    for (const Baseline& b : baselines_) {
      if (name.rfind(b.prefix, 0) != 0) continue;
      const size_t length = std::strlen(b.prefix);
      if (!out.empty() && length < longest) continue;
      if (length > longest) out.clear();
      longest = length;
      out.push_back(&b);
    }
    return out;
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
