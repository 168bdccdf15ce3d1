// The differential scenes around the game's front end, played by the
// simulator: the music volume setter, the font state, the pad's Esc field,
// the pause menu and the pause flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/plugin_state.h"
#include "tests/support/simulator_run.h"

namespace {

using testing_support::FreshFolder;
using testing_support::HasLine;
using testing_support::Lines;
using testing_support::PlayScenarioLog;
using testing_support::ReadText;
using testing_support::TraceHasLine;

// DJ mode mutes the game's music through its verified setter on the game's
// audio object every frame; DJ mode off puts the menu's preference back.
TEST(FrontendScenes, DjModeMutesTheGamesMusicAndPutsItsPreferenceBack) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = PlayScenarioLog(folder, "dj_live_osc_10en");
  EXPECT_TRUE(HasLine(log, "DJ game music volume function verified"));
  EXPECT_TRUE(HasLine(log, "Club/DJ: GTA music muted; SFX unchanged"));
  EXPECT_TRUE(HasLine(log, "GTA music restored to menu preference"));
  size_t muted = 0, restored = 0;
  for (const std::string& line : Lines(ReadText(folder + "scenario.trace"))) {
    muted += line.find(" music volume setter this=game audio object 0") != std::string::npos;
    restored += line.find(" music volume setter this=game audio object 72") != std::string::npos;
  }
  EXPECT_EQ(muted, 151u);  // every frame of DJ mode, the one of F2 included
  EXPECT_EQ(restored, 1u);
  EXPECT_TRUE(TraceHasLine(folder, "151 music volume setter this=game audio object 72"));
}

// The menu leaves the game's font state as it found it; Esc closes it and is
// withheld from the game; the next Esc opens the game's pause menu, in which
// the hotkeys are ignored, and a third closes it.
TEST(FrontendScenes, EscClosesTheMenuThenOpensTheGamesPauseMenu) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log = PlayScenarioLog(folder, "hotkeys_10en");
  EXPECT_TRUE(HasLine(log, "Esc closed the Quorlatine menu; Esc edge withheld from the pause menu"));
  EXPECT_TRUE(HasLine(log, "hotkey ignored: game paused"));
  EXPECT_TRUE(HasLine(log, "music picker unavailable or import already running"));
  for (const char* line :
       {"70 note frontend: the font state after the HUD: as the game left it",
        "80 note frontend: the game's Esc field was cleared; no pause menu",
        "90 note frontend: Esc opens the game's pause menu", "110 note frontend: Esc closes the game's pause menu"})
    EXPECT_TRUE(TraceHasLine(folder, line)) << line;
  EXPECT_EQ(ReadText(folder + "scenario.trace").find("font state after the HUD: CFont"), std::string::npos);
}

// While the game's pause menu is up, the HUD is drawn at the stock scale.
TEST(FrontendScenes, ThePauseMenuDrawsTheHudAtTheStockScale) {
  const std::string folder = FreshFolder();
  PlayScenarioLog(folder, "widescreen_16x9_10en");
  const std::string view =
      " display view: aspect 1.77777779 1.77777779 1.77777779 1.77777779 1.77777779, ms_fAspectRatio 1.77777779, "
      "ms_fFOV 70, view FOV 86.0670776, HUD x-scale ";
  EXPECT_TRUE(TraceHasLine(folder, "101" + view + "0.00156250002"));
  EXPECT_TRUE(TraceHasLine(folder, "111" + view + "0.00117187505"));
}

}  // namespace
