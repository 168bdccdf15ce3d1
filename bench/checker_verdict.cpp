// The checker's verdict on a synthetic executable of about 3 MB (read the
// file, lay out the image, read the markers, verify both profiles) against a
// plain read of the same file, measured in one run and reported as a ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "checker/pe_file_image.h"
#include "profiles/executable_profiles.h"
#include "profiles/match_profile.h"
#include "sim/profile_image.h"

using namespace checker;
using namespace profiles;
using namespace sim;

namespace {

const std::string& ExecutablePath() {
  static const std::string path = [] {
    std::vector<uint8_t> image = sim::ProfileImageBuffer(sim::Build::En10);
    // Pages closer than 1 MB share a section: the file carries the code and
    // data clusters whole, about 3 MB.
    std::vector<sim::PeSection> sections = sim::NonZeroSections(image, 0x100000);
    std::vector<uint8_t> file = sim::BuildPeFile(image, sim::kImageBase, sections);
    std::string p = sim::TempPath("bench gta-vc.exe");
    sim::WriteBinaryFile(p, file);
    return p;
  }();
  return path;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

void BM_PlainRead(benchmark::State& state) {
  const std::string& path = ExecutablePath();
  size_t size = 0;
  for (auto _ : state) {
    std::vector<uint8_t> file = ReadFile(path);
    size = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["file_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_CheckerVerdict(benchmark::State& state) {
  const std::string& path = ExecutablePath();
  int matches = 0;
  for (auto _ : state) {
    std::vector<uint8_t> file = ReadFile(path);
    PeFileImage image(file);
    uint32_t markers = 0;
    for (uint32_t a : {0x666BA0u, 0x667C40u, 0x667BF0u}) markers ^= *image.At(a);
    benchmark::DoNotOptimize(markers);
    matches = 0;
    for (const ExecutableProfile* profile : ExecutableProfiles()) {
      std::string message;
      matches += MatchProfile(*profile, image, message) ? 1 : 0;
    }
  }
  if (matches != 1) state.SkipWithError("the synthetic 1.0 EN executable must match exactly one profile");
}
BENCHMARK(BM_CheckerVerdict)->Unit(benchmark::kMillisecond);

// Prints the verdict's time as a multiple of the plain read's once both ran.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto plain = times_.find("BM_PlainRead"), verdict = times_.find("BM_CheckerVerdict");
    if (plain != times_.end() && verdict != times_.end() && plain->second > 0)
      std::printf("checker verdict / plain read of the same file: %.2f\n", verdict->second / plain->second);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
