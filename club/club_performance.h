#pragma once
// The club performance log: the time between club frames, summed up in one
// CSV row a second in "QuorlatineClubPerformance.csv" next to the plug-in,
// each row labelled with the first line of "QuorlatineClubBenchmarkPhase.txt"
// that an outside benchmark tool writes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace club {

inline constexpr wchar_t kClubPerformanceFileName[] = L"QuorlatineClubPerformance.csv";
inline constexpr wchar_t kClubBenchmarkPhaseFileName[] = L"QuorlatineClubBenchmarkPhase.txt";
inline constexpr char kClubPerformanceHeader[] =
    "tick_ms,phase,foreground,paused,npcs,fps,mean_ms,p95_ms,p99_ms,max_ms,over50ms\n";

// A second of frame times (ms).
struct FrameTimeSummary {
  size_t count = 0;
  double sum = 0.0;
  double fps = 0.0;   // count * 1000 / sum
  double mean = 0.0;  // sum / count
  double p95 = 0.0;   // sorted[trunc((count - 1) * 0.95)]
  double p99 = 0.0;   // sorted[trunc((count - 1) * 0.99)]
  double max = 0.0;
  uint32_t over50 = 0;  // frames above 50 ms
};
// Sorts the samples on the way. A summary of no samples is all zero.
FrameTimeSummary SummariseFrameTimes(std::vector<double>& samples);

// A CSV field as RFC 4180 writes it: as it is, unless it holds a comma, a
// double quote or a line break, which a reader would take for a field or row
// end; then in double quotes with each double quote doubled.
std::string CsvField(std::string_view text);

// One row, ending in "\n"; the real numbers as an output stream writes a
// double by default.
struct ClubPerformanceRow {
  uint64_t tickMs = 0;
  std::string phase;
  bool foreground = false;
  bool paused = false;
  uint32_t npcs = 0;  // club actors with a ped
};
std::string FormatClubPerformanceRow(const ClubPerformanceRow& row, const FrameTimeSummary& times);

// The label: the phase file's first line without its CR; "unlabelled" when
// the file cannot be opened. Only the file's first 4096 bytes are looked at.
std::string ReadClubBenchmarkPhase(const std::wstring& folder);

// One call per club frame, before anything else of it: the first opens the
// CSV (truncating it) and writes the header; every later one adds the
// frame's time, and once a second a row is written and flushed.
void RecordClubPerformance();

}  // namespace club
