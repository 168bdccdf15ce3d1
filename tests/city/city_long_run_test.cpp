// Ten game minutes of the city traffic under VC:MP, the player running laps
// of the block on the pavements, so that the cars he passes fall behind him,
// out of view and out of reach. By the end the city must have taken every
// car that stood in the street for good back off it (no car stands still
// for more than a minute) and put every one of its slots to use again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/plugin_state.h"
#include "tests/support/simulator_run.h"

namespace {

using testing_support::FreshFolder;
using testing_support::Lines;
using testing_support::ReadText;

// The lowest rate at which the street still plays as at 15 frames a second
// (a car at cruise moves a few metres a frame).
constexpr int kFps = 5;
constexpr int kMinutes = 10;
constexpr int kFirstStep = 150;    // the street settles first
constexpr float kRunSpeed = 8.0f;  // metres a second
constexpr double kLongestStandSeconds = 60.0;
constexpr float kStillWithin = 1.0f;  // metres from where the car stopped

struct Corner {
  float x, y;
};
// The pavements round the block: east along the southern street, north up
// the east column, west along the northern street, south down the west one.
const std::vector<Corner> kLap{{330, -102}, {612, -102}, {612, 82}, {328, 82}, {330, -102}};

Corner AlongLap(float metres) {
  float lap = 0;
  for (size_t i = 1; i < kLap.size(); ++i) lap += std::hypot(kLap[i].x - kLap[i - 1].x, kLap[i].y - kLap[i - 1].y);
  metres = std::fmod(metres, lap);
  for (size_t i = 1; i < kLap.size(); ++i) {
    const Corner a = kLap[i - 1], b = kLap[i];
    const float side = std::hypot(b.x - a.x, b.y - a.y);
    if (metres <= side) return {a.x + (b.x - a.x) * metres / side, a.y + (b.y - a.y) * metres / side};
    metres -= side;
  }
  return kLap.back();
}

std::string LongRunScenario() {
  const int frames = kMinutes * 60 * kFps;
  std::ostringstream s;
  s << "build 1.0\nframes " << frames << "\nfps " << kFps
    << "\nwindow front\nvcmp\nini\n[Club]\nLocalCrowd=1\nJoinFade=0\n[City]\nExperimentalLocalTraffic=1\n"
       "[Quorlatine]\nMusicEnabled=0\nend\ncity positions\n";
  for (int frame = kFirstStep; frame < frames; ++frame) {
    const Corner at = AlongLap(kRunSpeed * static_cast<float>(frame - kFirstStep) / kFps);
    char line[80];
    std::snprintf(line, sizeof(line), "at %d player %.1f %.1f 10\n", frame, static_cast<double>(at.x),
                  static_cast<double>(at.y));
    s << line;
  }
  return s.str();
}

struct Stand {
  std::string car;
  float x = 0, y = 0;
  double seconds = 0;  // how long it stood there
};

// From the trace's once-a-second notes "city car at NAME X Y": each car's
// longest stand within kStillWithin of one spot. A car that left the street
// in between starts afresh.
Stand LongestStand(const std::string& trace) {
  struct Anchor {
    int from = 0, last = 0;
    float x = 0, y = 0;
  };
  std::map<std::string, Anchor> anchors;
  Stand longest;
  const std::string mark = " note city car at ";
  for (const std::string& line : Lines(trace)) {
    const size_t at = line.find(mark);
    if (at == std::string::npos) continue;
    std::istringstream fields(line.substr(at + mark.size()));
    std::string car;
    float x = 0, y = 0;
    fields >> car >> x >> y;
    const int frame = std::stoi(line.substr(0, at));
    auto found = anchors.find(car);
    if (found == anchors.end() || frame - found->second.last > 2 * kFps ||
        std::hypot(x - found->second.x, y - found->second.y) > kStillWithin) {
      anchors[car] = Anchor{frame, frame, x, y};
      continue;
    }
    Anchor& anchor = found->second;
    anchor.last = frame;
    const double seconds = static_cast<double>(frame - anchor.from) / kFps;
    if (seconds > longest.seconds) longest = Stand{car, x, y, seconds};
  }
  return longest;
}

TEST(CityLongRun, NoCarStandsForAMinuteAndEverySlotIsReused) {
  const std::string folder = FreshFolder();
  const std::string scenario = folder + "long_run.scenario";
  {
    std::FILE* f = std::fopen(scenario.c_str(), "w");
    ASSERT_NE(f, nullptr);
    const std::string text = LongRunScenario();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  const testing_support::SimulatorRun run =
      testing_support::RunSimulator(folder, "--scenario " + scenario + " --trace " + folder + "scenario.trace");
  ASSERT_TRUE(run.ok) << run.errors;

  const Stand stand = LongestStand(ReadText(folder + "scenario.trace"));
  EXPECT_LE(stand.seconds, kLongestStandSeconds)
      << stand.car << " stood " << stand.seconds << " s at " << stand.x << "," << stand.y;

  // Each slot's cars, from "City traffic created ... slot=N ".
  const std::string status = ReadText(folder + "QuorlatineCity.json");
  const size_t capacityAt = status.find("\"car_capacity\":");
  ASSERT_NE(capacityAt, std::string::npos);
  const int slots = std::stoi(status.substr(capacityAt + 15));
  ASSERT_GT(slots, 0);
  std::map<int, int> created;
  const std::string createdMark = "City traffic created ";
  for (const std::string& line : run.log) {
    if (line.rfind(createdMark, 0) != 0) continue;
    const size_t slotAt = line.find(" slot=");
    if (slotAt != std::string::npos) ++created[std::stoi(line.substr(slotAt + 6))];
  }
  for (int slot = 0; slot < slots; ++slot) EXPECT_GE(created[slot], 2) << "slot " << slot << " never reused";
}

}  // namespace
