// The club performance log: a second of frame times summed up, the CSV row
// and its phase label, and the file across a run.
#include "club/club_performance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "club/state.h"
#include "core/state.h"
#include "platform/files.h"
#include "platform/host/host_platform.h"
#include "tests/support/plugin_state.h"

namespace {

using testing_support::FreshFolder;
using testing_support::Lines;
using testing_support::ReadText;

// The fields of one CSV record as an RFC 4180 reader splits them.
std::vector<std::string> CsvRecord(const std::string& line) {
  // Starts with one empty field, so an empty line gives one empty field. Outside quotes a comma
  // splits; inside them a doubled quote yields one quote and a single quote ends the quoting.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // The bounds check lets a quote at the very end of the line close the quoting.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

TEST(SummariseFrameTimes, Cases) {
  {
    // A stalled second: one frame of 16 ms.
    std::vector<double> samples{16.0};
    const club::FrameTimeSummary s = club::SummariseFrameTimes(samples);
    EXPECT_EQ(s.count, 1u);
    // fps is frames per second of summed time: 1 × 1000 / 16 = 62.5.
    EXPECT_DOUBLE_EQ(s.fps, 62.5);
    EXPECT_DOUBLE_EQ(s.mean, 16.0);
    EXPECT_DOUBLE_EQ(s.p95, 16.0);
    EXPECT_DOUBLE_EQ(s.p99, 16.0);
    EXPECT_DOUBLE_EQ(s.max, 16.0);
    EXPECT_EQ(s.over50, 0u);
  }
  {
    // 60 frames of 1..60 ms in any order: p95 is the 57th smallest (index
    // 56), p99 the 59th (index 58); 50 ms itself is not over 50.
    std::vector<double> samples(60);
    std::iota(samples.begin(), samples.end(), 1.0);
    std::shuffle(samples.begin(), samples.end(), std::mt19937(7));
    const club::FrameTimeSummary s = club::SummariseFrameTimes(samples);
    EXPECT_DOUBLE_EQ(s.sum, 1830.0);
    EXPECT_DOUBLE_EQ(s.mean, 30.5);
    // 60 × 1000 / 1830 ≈ 32.79; over50 counts the frames from 51 to 60, ten in all.
    EXPECT_DOUBLE_EQ(s.fps, 60.0 * 1000.0 / 1830.0);
    EXPECT_DOUBLE_EQ(s.p95, 57.0);
    EXPECT_DOUBLE_EQ(s.p99, 59.0);
    EXPECT_DOUBLE_EQ(s.max, 60.0);
    EXPECT_EQ(s.over50, 10u);
    // The vector passed in comes back sorted.
    EXPECT_TRUE(std::is_sorted(samples.begin(), samples.end()));
  }
  {
    // With no samples, count, sum and fps are all 0.
    std::vector<double> none;
    const club::FrameTimeSummary s = club::SummariseFrameTimes(none);
    EXPECT_EQ(s.count, 0u);
    EXPECT_EQ(s.sum, 0.0);
    EXPECT_EQ(s.fps, 0.0);
  }
}

// A field is quoted only when it holds a comma, a quote or a carriage return, and inner quotes are
// doubled; semicolons and spaces pass as they are.
TEST(CsvField, QuotedOnlyWhenAReaderWouldSplitIt) {
  struct Case {
    const char* text;
    const char* field;
  } cases[] = {
      {"warmup", "warmup"},
      {"", ""},
      {"crowd 60 actors; lights on", "crowd 60 actors; lights on"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"cut\rhere", "\"cut\rhere\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(club::CsvField(c.text), c.field) << c.text;
    // Each encoded field must read back through CsvRecord as the one original field.
    EXPECT_EQ(CsvRecord(club::CsvField(c.text)), std::vector<std::string>{c.text}) << c.text;
  }
}

TEST(FormatClubPerformanceRow, ColumnsInOrder) {
  std::vector<double> samples{16.0};
  const club::FrameTimeSummary one = club::SummariseFrameTimes(samples);
  club::ClubPerformanceRow row;
  row.tickMs = 123456789012ull;
  row.phase = "warmup";
  row.foreground = true;
  row.npcs = 60;
  // The columns are tick, phase, foreground, paused and npcs, then the summary's fps, mean, p95,
  // p99, max and over-50 count. A tick past 32 bits prints in full, and whole values print without
  // decimals.
  EXPECT_EQ(club::FormatClubPerformanceRow(row, one), "123456789012,warmup,1,0,60,62.5,16,16,16,16,0\n");
  samples = {10.0, 20.0, 70.0};
  row.phase = "a,b";
  row.foreground = false;
  row.paused = true;
  row.npcs = 0;
  const std::string text = club::FormatClubPerformanceRow(row, club::SummariseFrameTimes(samples));
  // For samples of 10, 20 and 70 ms: fps is 3 × 1000 / 100 = 30, the mean is 33.3333 to six
  // significant digits, both percentiles are the middle value 20, and one frame is over 50.
  EXPECT_EQ(text, "123456789012,\"a,b\",0,1,0,30,33.3333,20,20,70,1\n");
  EXPECT_EQ(CsvRecord(text.substr(0, text.size() - 1)),
            (std::vector<std::string>{"123456789012", "a,b", "0", "1", "0", "30", "33.3333", "20", "20", "70", "1"}));
}

// With no file the label is "unlabelled", yet an empty file gives an empty label. Otherwise the
// label is the first line, cut at its \r\n or \n and at 4096 characters.
TEST(ReadClubBenchmarkPhase, FirstLineWithoutItsEnd) {
  const std::string folder = FreshFolder();
  const std::wstring wide = platform::WideFromUtf8(folder);
  const std::string path = folder + "QuorlatineClubBenchmarkPhase.txt";
  EXPECT_EQ(club::ReadClubBenchmarkPhase(wide), "unlabelled");
  EXPECT_EQ(club::ReadClubBenchmarkPhase(L""), "unlabelled");
  struct Case {
    std::string file;
    std::string label;
  } cases[] = {
      {"crowd full\r\nsecond line\r\n", "crowd full"},
      {"idle\nnext", "idle"},
      {"no line end", "no line end"},
      {"", ""},
      {"\r\n", ""},
      {std::string(5000, 'x') + "\n", std::string(4096, 'x')},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::WriteWholeFile(path, c.file.data(), c.file.size()));
    EXPECT_EQ(club::ReadClubBenchmarkPhase(wide), c.label) << c.file.substr(0, 40);
  }
}

// The recorder over a run: frames of 16 ms on the host clock.
struct PerformanceRun : ::testing::Test {
  std::string folder = FreshFolder();
  uint64_t now = 700000;

  void SetUp() override { Start(); }
  // Called again after RestartPlugin, so the new run writes to the same folder at the current
  // time.
  void Start() {
    core::Core().PluginFolder = platform::WideFromUtf8(folder);
    platform::host::SetTickMs(now);
  }
  // Each frame records first and then advances the clock, so a recording sees the time before its
  // own frame's step.
  void Frames(int n, uint32_t ms = 16) {
    for (int i = 0; i < n; ++i) {
      club::RecordClubPerformance();
      now += ms;
      platform::host::SetTickMs(now);
    }
  }
  std::vector<std::string> Rows() const { return Lines(ReadText(folder + "QuorlatineClubPerformance.csv")); }
};

TEST_F(PerformanceRun, HeaderOnceThenARowASecond) {
  const std::string header = "tick_ms,phase,foreground,paused,npcs,fps,mean_ms,p95_ms,p99_ms,max_ms,over50ms";
  // The first club frame opens the file (an old run's rows go) and writes
  // the header; it takes no sample.
  ASSERT_TRUE(platform::WriteWholeFile(folder + "QuorlatineClubPerformance.csv", "old,row\n", 8));
  Frames(1);
  EXPECT_EQ(Rows(), std::vector<std::string>{header});
  EXPECT_TRUE(club::Club().performance.samples.empty());
  // Two club actors have peds.
  club::Club().ClubActors.resize(3);
  // Only records 0 and 2 have peds, and the row's npcs column reads 2.
  club::Club().ClubActors[0].ped = reinterpret_cast<CPed*>(0x1000);
  club::Club().ClubActors[2].ped = reinterpret_cast<CPed*>(0x2000);
  const std::string phase = "a,b\nsecond phase\n";
  ASSERT_TRUE(platform::WriteWholeFile(folder + "QuorlatineClubBenchmarkPhase.txt", phase.data(), phase.size()));
  // 1000 ms after the opening: 63 samples of 16 ms, the row, flushed.
  Frames(63);
  std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  const std::vector<std::string> fields = CsvRecord(rows[1]);
  // The frames run from 700016 to 701008, which is 63 × 16 = 1008 ms after opening, so fps is 63 ×
  // 1000 / 1008 = 62.5. The phase is the file's first line, written quoted.
  EXPECT_EQ(fields, (std::vector<std::string>{"701008", "a,b", "1", "0", "2", "62.5", "16", "16", "16", "16", "0"}));
  EXPECT_TRUE(club::Club().performance.samples.empty());
  // 126 more frames give two more rows: four lines, with the header only once.
  Frames(126);
  rows = Rows();
  EXPECT_EQ(rows.size(), 4u);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), header), 1);

  // A new run (a new plug-in object) starts the file afresh.
  testing_support::RestartPlugin();
  Start();
  Frames(1);
  EXPECT_EQ(Rows(), std::vector<std::string>{header});
}

TEST_F(PerformanceRun, AFileThatCannotBeMadeDropsTheRowsNotTheSamples) {
  // The folder does not exist, so the file cannot be opened.
  folder += "missing/";
  Start();
  // If nothing were dropped, 70 frames would leave 69 samples; the clear at one second leaves only
  // the few taken after it.
  Frames(70);
  EXPECT_FALSE(club::Club().performance.csv.Good());
  EXPECT_FALSE(platform::FileExists(platform::WideFromUtf8(folder + "QuorlatineClubPerformance.csv")));
  // Gathered and dropped once a second.
  EXPECT_LT(club::Club().performance.samples.size(), 62u);
}

}  // namespace
