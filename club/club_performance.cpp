/*
 * Measures the time between club frames with the performance counter and, once a second, writes a
 * summary of the gathered samples as a CSV row to a file in the plug-in folder.
 * RecordClubPerformance drives this. Its first call only sets the counter baseline, the row tick
 * and the file. Later calls add one sample per frame and, once a second has passed, call
 * SummariseFrameTimes, ReadClubBenchmarkPhase and FormatClubPerformanceRow, append the row and
 * clear the samples. The log state lives in the shared club state between calls.
 */
#include "club/club_performance.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "club/state.h"
#include "core/state.h"
#include "core/text_format.h"
#include "game/binding.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/input_file.h"

namespace club {

namespace {

constexpr uint64_t kRowEveryMs = 1000;
constexpr double kSlowFrameMs = 50.0;
constexpr size_t kPhaseReadLimit = 4096;

}  // namespace

FrameTimeSummary SummariseFrameTimes(std::vector<double>& samples) {
  FrameTimeSummary s;
  s.count = samples.size();
  if (samples.empty()) return s;
  for (const double sample : samples) {
    s.sum += sample;
    if (sample > kSlowFrameMs) ++s.over50;
  }
  std::sort(samples.begin(), samples.end());
  // With 60 samples, last is 59: p95 takes index trunc(56.05) = 56 and p99 takes index
  // trunc(58.41) = 58 of the sorted samples.
  const double last = static_cast<double>(s.count - 1);
  // If every sample is 0 the sum is 0; the caller writes a row only when the sum is above 0.
  s.fps = static_cast<double>(s.count) * 1000.0 / s.sum;
  s.mean = s.sum / static_cast<double>(s.count);
  s.p95 = samples[static_cast<size_t>(last * 0.95)];
  s.p99 = samples[static_cast<size_t>(last * 0.99)];
  s.max = samples.back();
  return s;
}

std::string CsvField(std::string_view text) {
  // For example, a,b is written as "a,b", and he said "hi" as "he said ""hi""".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string FormatClubPerformanceRow(const ClubPerformanceRow& row, const FrameTimeSummary& times) {
  char head[64];
  // A uint64_t has at most 20 digits, so 64 bytes always hold it and the comma.
  std::snprintf(head, sizeof(head), "%" PRIu64 ",", row.tickMs);
  char flags[48];
  std::snprintf(flags, sizeof(flags), ",%d,%d,%" PRIu32 ",", row.foreground ? 1 : 0, row.paused ? 1 : 0, row.npcs);
  // The columns follow the header's order: tick, phase, foreground, paused, npcs, then the
  // timings.
  std::string out = head + CsvField(row.phase) + flags;
  for (const double value : {times.fps, times.mean, times.p95, times.p99, times.max})
    out += core::FormatDefaultDouble(value) + ",";
  return out + std::to_string(times.over50) + "\n";
}

std::string ReadClubBenchmarkPhase(const std::wstring& folder) {
  platform::InputFile file;
  if (folder.empty() || !file.Open(folder + kClubBenchmarkPhaseFileName)) return "unlabelled";
  std::string text;
  char buffer[512];
  // Reads in blocks of up to 512 bytes until a newline appears or 4096 bytes are held. Each read
  // is capped, so the text never passes the limit.
  while (text.size() < kPhaseReadLimit && text.find('\n') == std::string::npos) {
    const size_t got = file.Read(buffer, std::min(sizeof(buffer), kPhaseReadLimit - text.size()));
    if (got == 0) break;
    text.append(buffer, got);
  }
  // Without a newline, npos keeps the whole text. An empty file gives an empty phase, not
  // "unlabelled".
  text = text.substr(0, text.find('\n'));
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

void RecordClubPerformance() {
  ClubPerformanceLog& log = Club().performance;
  const uint64_t counter = platform::PerformanceCounter();
  if (log.frequency == 0) {
    // The clamp keeps the division below from ever being by zero, and keeps 0 meaning "not
    // started".
    log.frequency = std::max<uint64_t>(platform::PerformanceFrequency(), 1);
    log.lastCounter = counter;
    log.rowAt = platform::TickCount64();
    const std::wstring& folder = core::Core().PluginFolder;
    // Without a known folder there is nowhere to write; the samples are
    // still gathered and dropped, as with a file that cannot be created.
    if (!folder.empty() && log.csv.Create(folder + kClubPerformanceFileName))
      log.csv.Append(kClubPerformanceHeader, sizeof(kClubPerformanceHeader) - 1);
    // The first call records no sample because there is no earlier counter value.
    return;
  }
  // For example, 166,667 counts at 10,000,000 Hz come to about 16.67 ms.
  log.samples.push_back(static_cast<double>(counter - log.lastCounter) * 1000.0 / static_cast<double>(log.frequency));
  log.lastCounter = counter;

  const uint64_t now = platform::TickCount64();
  if (now - log.rowAt < kRowEveryMs) return;
  log.rowAt = now;
  const FrameTimeSummary times = SummariseFrameTimes(log.samples);
  ClubPerformanceRow row;
  row.tickMs = now;
  row.foreground = platform::IsOwnWindowInFront();
  row.paused = game::IsGamePaused();
  row.phase = ReadClubBenchmarkPhase(core::Core().PluginFolder);
  for (const ActorRecord& record : Club().ClubActors) row.npcs += record.ped ? 1 : 0;
  // When the file is not usable, the samples are still summarised and cleared each second.
  if (log.csv.Good() && times.sum > 0.0) {
    const std::string text = FormatClubPerformanceRow(row, times);
    log.csv.Append(text.data(), text.size());
  }
  // The summary sorted the samples; clearing them makes each row cover only its own second.
  log.samples.clear();
}

}  // namespace club
