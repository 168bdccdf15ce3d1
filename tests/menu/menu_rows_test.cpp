// The open menu's arrow keys: press, repeat, tap and suppression, the
// selection's wrap-around and what Left and Right do on each row.
#include <gtest/gtest.h>

#include "beat/bounce_settings.h"
#include "beat/dj_state.h"
#include "beat/state.h"
#include "tests/menu/menu_fixture.h"
#include "ui/menu_rules.h"
#include "ui/state.h"

using namespace beat;
using namespace ui;

namespace menu_test {
namespace {

// Each case drives one MenuArrowKey through timed steps; down is whether the key is held now,
// pressedSince whether a press was seen since the last step. Held from 1000, the key fires Press
// at once, Repeat at 1400 (400 ms later), then every 110 ms; the late frame at 1700 fires one
// Repeat and the next one falls due at 1810, so 1809 gives None.
TEST(MenuRules, ArrowPressRepeatTapAndSuppression) {
  struct Step {
    bool down, pressedSince;
    uint64_t now;
    ArrowFire fire;
  };
  struct Case {
    const char* name;
    bool suppressed;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"held: press, 400 ms, then every 110 ms",
       false,
       {{true, true, 1000, ArrowFire::Press},
        {true, false, 1399, ArrowFire::None},
        {true, false, 1400, ArrowFire::Repeat},
        {true, false, 1509, ArrowFire::None},
        {true, false, 1510, ArrowFire::Repeat},
        {true, false, 1700, ArrowFire::Repeat},  // a late frame: one repeat, timed from it
        {true, false, 1809, ArrowFire::None},
        {false, false, 1820, ArrowFire::None}}},
      {"tap between frames", false, {{false, true, 1000, ArrowFire::Press}, {false, false, 1020, ArrowFire::None}}},
      {"release of a held key is no tap",
       false,
       {{true, true, 1000, ArrowFire::Press}, {false, true, 1020, ArrowFire::None}}},
      {"held while opening: nothing until pressed again",
       true,
       {{true, true, 1000, ArrowFire::None},
        {true, false, 2000, ArrowFire::None},
        {false, false, 2020, ArrowFire::None},
        {true, true, 2040, ArrowFire::Press}}},
      {"suppressed key tapped again", true, {{false, true, 1000, ArrowFire::None}, {false, true, 1020, ArrowFire::Press}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::MenuArrowKey key;
    // Suppression starts a case as if the key was already down when the menu opened; the
    // "suppressed key tapped again" case shows that one press only clears it, and the next press
    // fires.
    key.suppressedUntilReleased = c.suppressed;
    // The key state carries across the steps of a case, so each expectation depends on all the
    // steps before it.
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      EXPECT_EQ(ui::StepArrowKey(key, {s.down, s.pressedSince}, s.now), s.fire) << "step " << i;
    }
  }
}

// Selection wraps over 13 rows, 0 to 12: moving up from 0 gives 12, and moving down from 12 gives
// 0.
TEST(MenuRules, SelectionWrapsRound) {
  EXPECT_EQ(ui::MoveSelection(0, -1), 12);
  EXPECT_EQ(ui::MoveSelection(12, +1), 0);
  EXPECT_EQ(ui::MoveSelection(5, -1), 4);
  EXPECT_EQ(ui::MoveSelection(5, +1), 6);
}

// The second argument marks a repeat fire: only rows 7 (Amplitude) and 8 (Tempo) act on repeats,
// so a held key toggles a switch once. With the third argument true, row 8 gives TempoDjRefusal
// for press and repeat alike, and row 13, past the end, gives None.
TEST(MenuRules, RowActionsAndRepeats) {
  const MenuRowAction press[13] = {
      MenuRowAction::OpenMusicPicker,  MenuRowAction::ToggleBounce,        MenuRowAction::ToggleOtherVehicles,
      MenuRowAction::ToggleAllPeople,  MenuRowAction::ToggleVegetation,    MenuRowAction::ToggleBuildings,
      MenuRowAction::ToggleStreetObjects, MenuRowAction::Amplitude,        MenuRowAction::Tempo,
      MenuRowAction::ToggleDjMode,     MenuRowAction::CycleFreeCamera,     MenuRowAction::Reload,
      MenuRowAction::Close};
  for (int row = 0; row < 13; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(ui::RowActionFor(row, false, false), press[row]);
    const bool repeats = row == 7 || row == 8;
    EXPECT_EQ(ui::RowActionFor(row, true, false), repeats ? press[row] : MenuRowAction::None);
  }
  EXPECT_EQ(ui::RowActionFor(8, false, true), MenuRowAction::TempoDjRefusal);
  EXPECT_EQ(ui::RowActionFor(8, true, true), MenuRowAction::TempoDjRefusal);
  EXPECT_EQ(ui::RowActionFor(13, false, false), MenuRowAction::None);
}

class MenuRowsTest : public MenuTest {
 protected:
  // Sets the row directly after opening, so the test starts on that row without arrow presses.
  void OpenAt(int row) {
    StartMenu();
    OpenMenu();
    ui::Ui().PluginMenuState.selectedRow = row;
  }
};

// Frame takes milliseconds: the press is seen in the first frame (row 1), the first repeat comes
// 400 ms after it (row 2), and the next 110 ms after that (row 3).
TEST_F(MenuRowsTest, HoldingDownMovesAtPressThenAt400AndEvery110) {
  OpenAt(0);
  Hold(kDown);
  Frame(20);
  EXPECT_EQ(ui::Ui().PluginMenuState.selectedRow, 1);
  Frame(380);  // 380 ms after the press
  EXPECT_EQ(ui::Ui().PluginMenuState.selectedRow, 1);
  Frame(20);  // 400
  EXPECT_EQ(ui::Ui().PluginMenuState.selectedRow, 2);
  Frame(100);
  EXPECT_EQ(ui::Ui().PluginMenuState.selectedRow, 2);
  Frame(10);  // 110 after the repeat
  EXPECT_EQ(ui::Ui().PluginMenuState.selectedRow, 3);
  Release(kDown);
  Frame(20);
  Tap(kUp);
  EXPECT_EQ(ui::Ui().PluginMenuState.selectedRow, 2);
}

TEST_F(MenuRowsTest, UpFromTheFirstRowSelectsTheLast) {
  OpenAt(0);
  Tap(kUp);
  EXPECT_EQ(ui::Ui().PluginMenuState.selectedRow, 12);
  Tap(kDown);
  EXPECT_EQ(ui::Ui().PluginMenuState.selectedRow, 0);
}

// Down is held before F11 opens the menu, so a full second of holding moves nothing; only a fresh
// tap after release moves the selection.
TEST_F(MenuRowsTest, AnArrowHeldWhileTheMenuOpensWaitsForANewPress) {
  StartMenu();
  Hold(kDown);
  Frame(20);
  PressF11();
  ASSERT_TRUE(ui::Ui().PluginMenuState.open);
  Frame(1000);
  EXPECT_EQ(ui::Ui().PluginMenuState.selectedRow, 0);
  Release(kDown);
  Frame(20);
  Tap(kDown);
  EXPECT_EQ(ui::Ui().PluginMenuState.selectedRow, 1);
}

// Row 3 flips AllPeople once over 1100 ms of holding and saves it to the INI as 1.0000 or 0.0000.
// On row 7 each fire steps by 0.025: press 0.2 to 0.225, then repeats at 400, 510 and 620 ms give
// 0.3, and a Left tap takes it back to 0.275.
TEST_F(MenuRowsTest, HoldingRightTogglesASwitchOnceButStepsTheAmplitude) {
  OpenAt(3);
  const bool people = beat::Beat().PluginBounceSettings.AllPeople;
  Hold(kRight);
  for (int i = 0; i < 10; ++i) Frame(110);
  EXPECT_EQ(beat::Beat().PluginBounceSettings.AllPeople, !people);
  EXPECT_EQ(IniValue("Quorlatine", "AllPeople"), people ? "0.0000" : "1.0000");
  Release(kRight);
  Frame(20);

  ui::Ui().PluginMenuState.selectedRow = 7;
  beat::Beat().PluginBounceSettings.Amplitude = 0.2;
  Hold(kRight);
  Frame(20);  // press
  EXPECT_NEAR(beat::Beat().PluginBounceSettings.Amplitude, 0.225, 1e-9);
  Frame(399);
  EXPECT_NEAR(beat::Beat().PluginBounceSettings.Amplitude, 0.225, 1e-9);
  Frame(1);  // 400
  Frame(110);
  Frame(110);
  EXPECT_NEAR(beat::Beat().PluginBounceSettings.Amplitude, 0.3, 1e-9);
  Release(kRight);
  Frame(20);
  Tap(kLeft);
  EXPECT_NEAR(beat::Beat().PluginBounceSettings.Amplitude, 0.275, 1e-9);
  EXPECT_EQ(IniValue("Quorlatine", "Amplitude"), "0.2750");
}

// Per case: the row, the key tapped, whether the menu is still open afterwards, the single help
// text expected (none if null), and a log line prefix to find.
TEST_F(MenuRowsTest, RowActionsThatLeaveTheirMarks) {
  struct Case {
    int row;
    int key;
    bool staysOpen;
    const char* help;
    const char* logLine;
  };
  const Case cases[] = {
      {0, kRight, false, nullptr, nullptr},  // the picker, checked below
      {5, kLeft, true, nullptr, nullptr},
      {8, kRight, true, nullptr, "manual tempo changed; beat map disabled"},
      // Steam: the free camera refused itself at the first frame.
      {10, kRight, true, "Free camera unavailable here: see Quorlatine.log", nullptr},
      {11, kLeft, true, "Quorlatine.ini reloaded", nullptr},
      {12, kRight, false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    OpenAt(c.row);
    const bool buildings = beat::Beat().PluginBounceSettings.Buildings;
    Tap(c.key);
    EXPECT_EQ(ui::Ui().PluginMenuState.open, c.staysOpen);
    if (c.help)
      EXPECT_EQ(HelpTexts(), std::vector<std::string>{c.help});
    else
      EXPECT_TRUE(HelpTexts().empty());
    if (c.logLine) {
      bool found = false;
      // rfind with position 0 is a prefix test on each new log line.
      for (const auto& line : NewLogLines()) found |= line.rfind(c.logLine, 0) == 0;
      EXPECT_TRUE(found) << c.logLine;
    }
    // The picker is asked for only by row 0, which must also log the menu's closing before any
    // line that begins with "music".
    EXPECT_EQ(PickerAsked(), c.row == 0);
    if (c.row == 0) {  // the menu closes before the picker starts
      const auto lines = NewLogLines();
      const auto closed = std::find(lines.begin(), lines.end(), "Quorlatine menu closed");
      ASSERT_NE(closed, lines.end());
      EXPECT_TRUE(std::any_of(closed, lines.end(), [](const std::string& l) { return l.rfind("music", 0) == 0; }));
    }
    if (c.row == 5) {
      EXPECT_EQ(beat::Beat().PluginBounceSettings.Buildings, !buildings);
      EXPECT_TRUE(Logged(buildings ? "buildings off" : "buildings on"));
    }
  }
}

// DJ mode is switched on only after the menu opens; the Right tap on the Tempo row leaves BPM
// untouched and only adds the refusal help text.
TEST_F(MenuRowsTest, TempoRowInDjModeOnlySaysWhoSetsTheTempo) {
  OpenAt(8);
  beat::Beat().DjMode = true;
  const double bpm = beat::Beat().PluginBounceSettings.BPM;
  Tap(kRight);
  beat::Beat().DjMode = false;
  EXPECT_EQ(beat::Beat().PluginBounceSettings.BPM, bpm);
  ASSERT_FALSE(HelpTexts().empty());
  EXPECT_EQ(HelpTexts().back(), "DJ mode: the DJ clock sets the tempo");
}

}  // namespace
}  // namespace menu_test
