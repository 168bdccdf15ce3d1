// One poll of the club's control file after the panel appended a 4 KiB piece
// of commands to a 10 MiB file: ours (the resume check and the new piece
// only) against the physical limit, splitting that same piece into lines and
// parsing each, and against reading the whole file again as a poll did
// before. A first poll of a 1 MiB file against splitting and parsing it. All
// in memory, so the figures are the reading's own, not the disk's. Reported
// as ratios to the limit of each.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ratio_reporter.h"
#include "club/control_file.h"
#include "tests/support/memory_control_file.h"

namespace {

using club::ClubControlAction;
using club::ClubControlReader;

constexpr size_t kAll = std::numeric_limits<size_t>::max();

std::string Lines(uint64_t firstSequence, size_t bytes) {
  std::string text;
  for (uint64_t s = firstSequence; text.size() < bytes; ++s)
    text += std::to_string(s) + " 8 " + std::to_string(s % 1000) + "\n";
  return text;
}

// The 10 MiB file, and the reader as it stood before the last piece.
struct GrownFile {
  std::string text;
  ClubControlReader before;
  size_t pieceStart = 0;
};

const GrownFile& Grown() {
  static const GrownFile file = [] {
    GrownFile f;
    f.text = Lines(1, 10u << 20);
    f.pieceStart = f.text.size();
    f.text += Lines(10'000'000, 4096);
    testing_support::MemoryControlFile earlier(std::string_view(f.text).substr(0, f.pieceStart));
    std::vector<ClubControlAction> ignored;
    club::PollClubControlFile(f.before, earlier, kAll, ignored);
    return f;
  }();
  return file;
}

const std::string& Megabyte() {
  static const std::string text = Lines(1, 1u << 20);
  return text;
}

// Splits the bytes at line feeds and takes each parsing line with a rising
// sequence: the work any reading of those lines has to do.
size_t SplitAndParse(std::string_view text, uint64_t last, std::vector<ClubControlAction>& out) {
  for (size_t start = 0;;) {
    const void* feed = std::memchr(text.data() + start, '\n', text.size() - start);
    if (!feed) break;
    const size_t end = static_cast<size_t>(static_cast<const char*>(feed) - text.data());
    const auto line = club::ParseClubControlLine(text.substr(start, end - start));
    if (line && line->sequence > last) {
      last = line->sequence;
      out.push_back(line->command);
    }
    start = end + 1;
  }
  return out.size();
}

void BM_Piece_Limit(benchmark::State& state) {
  const GrownFile& f = Grown();
  const std::string_view piece = std::string_view(f.text).substr(f.pieceStart);
  std::vector<ClubControlAction> out;
  for (auto _ : state) {
    out.clear();
    benchmark::DoNotOptimize(SplitAndParse(piece, f.before.lastSequence, out));
  }
}

void BM_Piece_Ours(benchmark::State& state) {
  const GrownFile& f = Grown();
  std::vector<ClubControlAction> out;
  for (auto _ : state) {
    ClubControlReader reader = f.before;
    testing_support::MemoryControlFile file(f.text);
    out.clear();
    club::PollClubControlFile(reader, file, kAll, out);
    benchmark::DoNotOptimize(out.data());
  }
  if (out.empty()) state.SkipWithError("the piece gave no command");
}

void BM_Piece_WholeFileAgain(benchmark::State& state) {
  const GrownFile& f = Grown();
  for (auto _ : state) {
    uint64_t last = f.before.lastSequence;
    std::vector<ClubControlAction> out = club::ReadClubControlFile(f.text, last);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_FirstRead_Limit(benchmark::State& state) {
  std::vector<ClubControlAction> out;
  for (auto _ : state) {
    out.clear();
    benchmark::DoNotOptimize(SplitAndParse(Megabyte(), 0, out));
  }
}

void BM_FirstRead_Ours(benchmark::State& state) {
  std::vector<ClubControlAction> out;
  for (auto _ : state) {
    ClubControlReader reader;
    testing_support::MemoryControlFile file(Megabyte());
    out.clear();
    club::PollClubControlFile(reader, file, kAll, out);
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(BM_Piece_Limit);
BENCHMARK(BM_Piece_Ours);
BENCHMARK(BM_Piece_WholeFileAgain);
BENCHMARK(BM_FirstRead_Limit);
BENCHMARK(BM_FirstRead_Ours);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv, {{"BM_Piece_", "BM_Piece_Limit"}, {"BM_FirstRead_", "BM_FirstRead_Limit"}});
}
