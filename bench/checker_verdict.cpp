// The checker's verdict on a synthetic executable of about 3 MB (read the
// file, read its headers, read the markers, verify both profiles) against
// its limit: the same read of the file plus the byte comparisons the
// verdict needs, made straight on the file's bytes at offsets worked out
// beforehand. Measured in one run and reported as a ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "checker/pe_file_image.h"
#include "profiles/executable_profiles.h"
#include "profiles/match_profile.h"
#include "sim/profile_image.h"

using namespace checker;
using namespace profiles;
using namespace sim;

namespace {

constexpr uint32_t kMarkers[] = {0x666BA0u, 0x667C40u, 0x667BF0u};

std::vector<uint8_t> GoldenFile() {
  std::vector<uint8_t> image = sim::ProfileImageBuffer(sim::Build::En10);
  // Pages closer than 1 MB share a section: the file carries the code and
  // data clusters whole, about 3 MB.
  std::vector<sim::PeSection> sections = sim::NonZeroSections(image, 0x100000);
  return sim::BuildPeFile(image, sim::kImageBase, sections);
}

const std::string& ExecutablePath() {
  static const std::string path = [] {
    std::string p = sim::TempPath("bench gta-vc.exe");
    sim::WriteBinaryFile(p, GoldenFile());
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

// Every read the verdict makes, as a file offset, a length and the bytes
// found there: recorded once by a verifier run over the image.
struct Comparison {
  uint64_t fileOffset;
  size_t length;
  uint8_t bytes[16];
};

// A verifier reader that notes each read and answers from the laid-out image.
struct RecordingReader {
  const PeFileImage& image;
  const std::vector<uint8_t>& file;
  std::vector<Comparison>& out;

  const uint8_t* Bytes(uint32_t address, size_t length) {
    const uint8_t* p = image.At(address);
    Comparison c{FileOffset(address), length, {}};
    std::memcpy(c.bytes, p, length);
    out.push_back(c);
    return p;
  }
  uint32_t Entry(uint32_t address) const { return address; }
  // The golden file's sections hold their pages whole: an address lies at
  // its section's raw pointer plus its distance into the section.
  uint64_t FileOffset(uint32_t address) const {
    const uint32_t rva = address - image.ImageBase();
    const uint32_t count = ReadFileU16(file, sim::pe::kSectionCount);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t h = sim::pe::kSectionTable + sim::pe::kSectionHeaderSize * i;
      const uint32_t va = sim::GetU32(file, h + sim::pe::kVirtualAddress);
      const uint32_t size = sim::GetU32(file, h + sim::pe::kRawSize);
      if (rva >= va && rva - va < size) return sim::GetU32(file, h + sim::pe::kRawPointer) + (rva - va);
    }
    return rva;
  }
};

const std::vector<Comparison>& Comparisons() {
  static const std::vector<Comparison> list = [] {
    std::vector<Comparison> out;
    const std::vector<uint8_t> file = ReadFile(ExecutablePath());
    PeFileImage image(file);
    RecordingReader reader{image, file, out};
    for (uint32_t a : kMarkers) reader.Bytes(a, 4);
    for (const ExecutableProfile* profile : ExecutableProfiles()) {
      std::string message;
      MatchProfile(*profile, reader, message);
    }
    return out;
  }();
  return list;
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

// The limit: the read, then each comparison on the file's bytes.
void BM_ReadAndCompare(benchmark::State& state) {
  const std::string& path = ExecutablePath();
  const std::vector<Comparison>& comparisons = Comparisons();
  size_t same = 0;
  for (auto _ : state) {
    std::vector<uint8_t> file = ReadFile(path);
    same = 0;
    for (const Comparison& c : comparisons)
      same += c.fileOffset + c.length <= file.size() && std::memcmp(file.data() + c.fileOffset, c.bytes, c.length) == 0;
    benchmark::DoNotOptimize(same);
  }
  if (same != comparisons.size()) state.SkipWithError("the recorded bytes are not the file's");
  state.counters["comparisons"] = static_cast<double>(comparisons.size());
}
BENCHMARK(BM_ReadAndCompare)->Unit(benchmark::kMillisecond);

void BM_CheckerVerdict(benchmark::State& state) {
  const std::string& path = ExecutablePath();
  int matches = 0;
  for (auto _ : state) {
    std::vector<uint8_t> file = ReadFile(path);
    PeFileImage image(file);
    uint32_t markers = 0;
    for (uint32_t a : kMarkers) markers ^= *image.At(a);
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

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, "BM_ReadAndCompare"); }
