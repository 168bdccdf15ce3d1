// The free camera's differential scenes, played by the simulator: the
// game's calls that show which control the player got each frame.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/plugin_state.h"
#include "tests/support/simulator_run.h"

namespace {

using testing_support::FreshFolder;
using testing_support::Lines;
using testing_support::ReadText;
using testing_support::TraceHasLine;

// Each frame's player controls as the trace shows the game's calls of
// them, in their order: "N PlayerControl... this=PED PAD".
std::map<int, std::vector<std::string>> ControlsByFrame(const std::vector<std::string>& trace) {
  std::map<int, std::vector<std::string>> out;
  for (const std::string& line : trace) {
    const size_t at = line.find(" PlayerControl");
    if (at == std::string::npos) continue;
    out[std::stoi(line.substr(0, at))].push_back(line.substr(at + 1));
  }
  return out;
}

// While the player fights the run-around wrap hands him to the game's
// fight control, with the ped and the pad it was given; before and after
// the fight, to the game's free-walk control; never to the stock run-around.
TEST(FreeCameraScenes, AFightingPlayerGetsTheGamesFightControl) {
  const std::string folder = FreshFolder();
  const testing_support::SimulatorRun run = testing_support::PlayScenario(folder, "free_camera_fight_10en");
  ASSERT_TRUE(run.ok) << run.errors;
  const std::vector<std::string> trace = Lines(ReadText(folder + "scenario.trace"));
  const std::map<int, std::vector<std::string>> controls = ControlsByFrame(trace);
  for (int frame = 0; frame < 62; ++frame) {
    const bool fighting = frame >= 30 && frame < 60;
    const std::vector<std::string> expected = {
        std::string(fighting ? "PlayerControlFighter" : "PlayerControlZelda") + " this=ped1 pad0"};
    const auto it = controls.find(frame);
    EXPECT_EQ(it == controls.end() ? std::vector<std::string>{} : it->second, expected) << "frame " << frame;
  }
  for (const char* line : {"30 camera on foot: player fights", "60 camera on foot: player stands again"})
    EXPECT_TRUE(TraceHasLine(folder, line)) << line;
}

}  // namespace
