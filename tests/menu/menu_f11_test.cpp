// F11 in gameplay: which presses open the menu, what happens where the menu
// cannot open, and the rules that close it again.
#include <gtest/gtest.h>

#include "beat/beat_settings.h"
#include "game/events.h"
#include "profiles/verified_build.h"
#include "tests/menu/menu_fixture.h"
#include "ui/menu_panel.h"
#include "ui/menu_rules.h"
#include "ui/state.h"

using namespace beat;
using namespace ui;

namespace menu_test {
namespace {

using sim::Build;

struct ModifierCase {
  const char* layout;
  bool ctrl, shift, alt;
  bool opens;
};

// In the classic layout plain F11 and Shift+F11 open the menu, while any press with Ctrl or Alt
// does not. In the malibu layout only plain F11 opens it. The music picker is never asked, because
// the menu itself could open in every case.
TEST_F(MenuTest, F11WithModifiersInBothLayouts) {
  const ModifierCase cases[] = {
      {"classic", false, false, false, true},  {"classic", false, true, false, true},
      {"classic", true, false, false, false},  {"classic", false, false, true, false},
      {"classic", true, true, false, false},   {"classic", false, true, true, false},
      {"malibu", false, false, false, true},   {"malibu", false, true, false, false},
      {"malibu", true, false, false, false},   {"malibu", false, false, true, false},
  };
  for (const ModifierCase& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " ctrl=" + std::to_string(c.ctrl) + " shift=" + std::to_string(c.shift) +
                 " alt=" + std::to_string(c.alt));
    // StartMenu runs one frame, so the press below is seen as a new edge and not as the first
    // reading.
    StartMenu(std::string("[Controls]\nLayout=") + c.layout + "\n");
    PressF11(c.ctrl, c.shift, c.alt);
    EXPECT_EQ(ui::Ui().PluginMenuState.open, c.opens);
    EXPECT_EQ(Logged("Quorlatine menu opened"), c.opens);
    EXPECT_FALSE(PickerAsked());
  }
}

// Without the start-up frame, the first Frame is the first reading of F11; a key already down then
// makes no edge. After a release the next press opens the menu. Further frames with the key still
// down do not toggle it again, and the next separate press closes it.
TEST_F(MenuTest, FirstReadingMakesNoEdgeAndAHeldKeyActsOnce) {
  StartMenu("", Build::Steam, false);
  Hold(kF11);
  Frame(20);
  EXPECT_FALSE(ui::Ui().PluginMenuState.open);  // held before the first reading
  Release(kF11);
  Frame(20);
  Hold(kF11);
  Frame(20);
  EXPECT_TRUE(ui::Ui().PluginMenuState.open);
  Frame(20);
  Frame(20);
  EXPECT_TRUE(ui::Ui().PluginMenuState.open);  // still the same press
  Release(kF11);
  Frame(20);
  PressF11();
  EXPECT_FALSE(ui::Ui().PluginMenuState.open);
}

TEST_F(MenuTest, F11FromAnotherWindowDoesNothing) {
  StartMenu();
  // With the plug-in's window not in front, F11 neither opens the menu nor falls back to the
  // picker.
  platform::host::SetOwnWindowInFront(false);
  PressF11();
  EXPECT_FALSE(ui::Ui().PluginMenuState.open);
  EXPECT_FALSE(PickerAsked());
}

// Each flag sets up one reason the menu cannot open; shift says whether Shift is held with F11,
// and picker says whether the music picker is expected.
struct UnavailableCase {
  const char* name;
  bool paused, gameMenu, noBinding, noPlayer, noHud;
  bool shift;
  bool picker;
};

// The HUD event as a start-up leaves it when the HUD call could not be hooked:
// refused, with the menu panel's handler never run.
void RefuseHudEvent(sim::SyntheticGame& game) {
  game.Write(game::SitesOfEvent(game::EventId::DrawHud, game.version()).site[0], {0x90, 0x90, 0x90, 0x90, 0x90});
  game::drawHudEvent.ResetForTest();
  game::drawHudEvent.AddAfter(&ui::DrawMenuPanel);
  ASSERT_EQ(game::drawHudEvent.HookState(), game::EventHookState::Refused);
}

// In the paused, game-menu, no-binding and HUD-not-hooked cases, plain F11 asks for the picker and
// Shift+F11 does nothing. With no player both presses ask for the picker. The menu never opens and
// no help text is shown in any case.
TEST_F(MenuTest, WhereTheMenuCannotOpenPlainF11OpensTheMusicPicker) {
  const UnavailableCase cases[] = {
      {"paused", true, false, false, false, false, false, true},
      {"paused, Shift", true, false, false, false, false, true, false},
      {"game menu", false, true, false, false, false, false, true},
      {"game menu, Shift", false, true, false, false, false, true, false},
      {"no binding", false, false, true, false, false, false, true},
      {"no binding, Shift", false, false, true, false, false, true, false},
      {"no player", false, false, false, true, false, false, true},
      {"no player, Shift", false, false, false, true, false, true, true},
      {"HUD not hooked", false, false, false, false, true, false, true},
      {"HUD not hooked, Shift", false, false, false, false, true, true, false},
  };
  for (const UnavailableCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartMenu("[Controls]\nLayout=classic\n");
    // Seat::None makes the registered FindPlayerPed return null.
    if (c.noPlayer) SetSeat(Seat::None);
    // The binding is cleared after StartMenu has already used it to register the game's functions,
    // so only the F11 handling sees it missing.
    if (c.noBinding) profiles::Verified().ActiveMenuBinding = nullptr;
    if (c.noHud) RefuseHudEvent(*game_);
    // The pause is taken before the press and given back after it, so that
    // the game's pause does not hide the menu's own frame handling.
    SetPaused(c.paused);
    SetGameMenuShown(c.gameMenu);
    PressF11(false, c.shift, false);
    EXPECT_FALSE(ui::Ui().PluginMenuState.open);
    EXPECT_EQ(PickerAsked(), c.picker);
    EXPECT_TRUE(HelpTexts().empty());
  }
}

struct SeatCase {
  const char* layout;
  Seat seat;
  bool opens;
  const char* help;
};

// A driver gets one help text naming the layout's bounce key, F6 for classic and F4 for malibu,
// and the menu stays shut. A passenger or a ped on foot gets the menu and no text. Both builds
// must behave alike.
TEST_F(MenuTest, DriverGetsTheHelpTextOthersGetTheMenu) {
  const SeatCase cases[] = {
      {"classic", Seat::Driver, false, "Quorlatine menu: not while driving. F6 toggles bounce anywhere."},
      {"malibu", Seat::Driver, false, "Quorlatine menu: not while driving. F4 toggles bounce anywhere."},
      {"classic", Seat::Passenger, true, nullptr},
      {"malibu", Seat::OnFoot, true, nullptr},
  };
  for (Build build : {Build::Steam, Build::En10}) {
    for (const SeatCase& c : cases) {
      SCOPED_TRACE(std::string(c.layout) + " seat " + std::to_string(static_cast<int>(c.seat)) + " build " +
                   std::to_string(static_cast<int>(build)));
      StartMenu(std::string("[Controls]\nLayout=") + c.layout + "\n", build);
      SetSeat(c.seat);
      PressF11();
      EXPECT_EQ(ui::Ui().PluginMenuState.open, c.opens);
      if (c.help)
        EXPECT_EQ(HelpTexts(), std::vector<std::string>{c.help});
      else
        EXPECT_TRUE(HelpTexts().empty());
    }
  }
}

// Each helper changes one condition of an open menu, so the case table can name it by member
// pointer.
class MenuCloseTest : public MenuTest {
 public:
  void Paused() { SetPaused(true); }
  void GameMenu() { SetGameMenuShown(true); }
  void Driver() { SetSeat(Seat::Driver); }
  void Passenger() { SetSeat(Seat::Passenger); }
  void Lost() { SetSeat(Seat::None); }
  // Ped states 54 and 55 are expected to close the menu, while state 1 keeps it open.
  void Dying() { SetPedState(54); }
  void Dead() { SetPedState(55); }
  void Alive() { SetPedState(1); }
  void Behind() { platform::host::SetOwnWindowInFront(false); }
  // Only taps the key; the Frame that follows in the test handles the press.
  void F11() { platform::host::TapKey(kF11); }
};

// The idle cases mark the limit: a single 30000 ms frame leaves the menu open and 30001 ms closes
// it. So it closes only once the idle time exceeds 30000 ms.
TEST_F(MenuCloseTest, CloseRules) {
  struct Case {
    const char* name;
    void (MenuCloseTest::*apply)();
    uint64_t stepMs;
    bool closes;
  };
  const Case cases[] = {
      {"pause", &MenuCloseTest::Paused, 20, true},
      {"game menu", &MenuCloseTest::GameMenu, 20, true},
      {"driving", &MenuCloseTest::Driver, 20, true},
      {"passenger", &MenuCloseTest::Passenger, 20, false},
      {"player lost", &MenuCloseTest::Lost, 20, true},
      {"ped state 54", &MenuCloseTest::Dying, 20, true},
      {"ped state 55", &MenuCloseTest::Dead, 20, true},
      {"ped state 1", &MenuCloseTest::Alive, 20, false},
      {"window behind", &MenuCloseTest::Behind, 20, true},
      {"F11 again", &MenuCloseTest::F11, 20, true},
      {"30000 ms idle", &MenuCloseTest::Alive, 30000, false},
      {"30001 ms idle", &MenuCloseTest::Alive, 30001, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartMenu();
    OpenMenu();
    (this->*c.apply)();
    // A changed condition takes effect on the next frame, and each closing is logged once.
    Frame(c.stepMs);
    EXPECT_EQ(ui::Ui().PluginMenuState.open, !c.closes);
    EXPECT_EQ(Logged("Quorlatine menu closed"), c.closes);
  }
}

// The Down tap restarts the idle time. Forty seconds in total pass while the menu stays open, and
// it closes only after more than 30000 ms since the tap: 20000 plus 10001.
TEST_F(MenuTest, AnArrowKeyKeepsTheMenuFromClosingWhenIdle) {
  StartMenu();
  OpenMenu();
  Frame(20000);
  Tap(kDown);
  Frame(20000);
  EXPECT_TRUE(ui::Ui().PluginMenuState.open);
  Frame(10001);
  EXPECT_FALSE(ui::Ui().PluginMenuState.open);
}

// Opening the menu on foot adds 0x0010 to the pad's word, so 0x0021 becomes 0x0031, and bits
// already set are kept. As a passenger the added bit is removed again. On foot it returns, and
// closing the menu restores the word to 0x0021.
TEST_F(MenuTest, WalkingIsLockedOnFootAndGivenBack) {
  StartMenu();
  SetU32(pad_, ui::kPadDisablePlayerControlsOffset, 0x0021);
  OpenMenu();
  Frame(20);
  EXPECT_EQ(PadControls(), 0x0031);
  SetSeat(Seat::Passenger);
  Frame(20);
  EXPECT_EQ(PadControls(), 0x0021);
  SetSeat(Seat::OnFoot);
  Frame(20);
  EXPECT_EQ(PadControls(), 0x0031);
  PressF11();
  EXPECT_FALSE(ui::Ui().PluginMenuState.open);
  EXPECT_EQ(PadControls(), 0x0021);
}

// Any input whose first flag is set gives CloseMenu, whatever else is set. With the first flag
// clear, the last flag selects FindPlayer and its absence the music picker. The third flag alone
// gives Nothing, and with the last flag as well it gives FindPlayer unless the fifth is also set.
TEST(MenuRules, F11Decisions) {
  struct Case {
    F11Input in;
    F11Outcome out;
  };
  const Case cases[] = {
      {{true, true, true, true, true, false}, F11Outcome::CloseMenu},  // open: closes whatever is held
      {{false, false, false, false, false, true}, F11Outcome::FindPlayer},
      {{false, false, false, false, false, false}, F11Outcome::OpenMusicPicker},
      {{false, false, true, false, false, false}, F11Outcome::Nothing},
      {{false, false, true, false, true, true}, F11Outcome::Nothing},
      {{false, false, true, false, false, true}, F11Outcome::FindPlayer},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::DecideF11(c.in), c.out);
  // Once a player is looked for, no player falls back to the picker, a driver gets the help text,
  // and a passenger or a ped on foot opens the menu.
  EXPECT_EQ(ui::DecideF11ForPlayer(MenuPlayer::None), F11PlayerOutcome::OpenMusicPicker);
  EXPECT_EQ(ui::DecideF11ForPlayer(MenuPlayer::Driver), F11PlayerOutcome::DrivingHelp);
  EXPECT_EQ(ui::DecideF11ForPlayer(MenuPlayer::Passenger), F11PlayerOutcome::OpenMenu);
  EXPECT_EQ(ui::DecideF11ForPlayer(MenuPlayer::OnFoot), F11PlayerOutcome::OpenMenu);
}

}  // namespace
}  // namespace menu_test
