#pragma once
// The in-game menu's decisions as plain functions: what an F11 press does,
// when the open menu closes, how an arrow key turns into presses and repeats,
// and what a row does with Left or Right.
#include <cstdint>

#include "platform/input.h"
#include "ui/menu_state.h"

namespace ui {

// Where the player stands, as far as the menu cares.
enum class MenuPlayer : uint8_t {
  None,
  OnFoot,
  Passenger,
  Driver,
};

struct MenuPlayerView {
  MenuPlayer kind = MenuPlayer::None;
  int32_t pedState = 0;
};

enum class F11Outcome : uint8_t {
  Nothing,
  CloseMenu,
  OpenMusicPicker,
  FindPlayer,  // the menu may open: the player decides
};

struct F11Input {
  bool menuOpen = false;
  bool ctrl = false, shift = false, alt = false;
  bool malibu = false;
  // A verified binding, the game not paused and not in its own menu.
  bool menuAvailable = false;
};
// An F11 press in front: close, picker, or ask for the player. Shift alone
// stands for F11 in the classic layout; every other modifier makes it nothing.
F11Outcome DecideF11(const F11Input& in);

enum class F11PlayerOutcome : uint8_t {
  OpenMusicPicker,  // no player
  DrivingHelp,
  OpenMenu,
};
F11PlayerOutcome DecideF11ForPlayer(MenuPlayer player);

// "Quorlatine menu: not while driving. F4/F6 toggles bounce anywhere."
const char* DrivingHelpText(bool malibu);

struct MenuCloseInput {
  bool allowed = false;
  bool gameMenuShown = false;  // with a binding only
  MenuPlayerView player;
  uint64_t now = 0;
  uint64_t lastKeyTick = 0;
};
constexpr uint64_t kMenuIdleCloseMs = 30000;
// True when the open menu must close this frame.
bool MenuMustClose(const MenuCloseInput& in);

constexpr uint64_t kArrowFirstRepeatMs = 400;
constexpr uint64_t kArrowRepeatMs = 110;

enum class ArrowFire : uint8_t {
  None,
  Press,   // first press, or a tap between two frames
  Repeat,
};
// One frame of an arrow key: updates its record and says whether it fires.
ArrowFire StepArrowKey(MenuArrowKey& key, const platform::KeyReading& reading, uint64_t now);

enum class MenuRowAction : uint8_t {
  None,
  OpenMusicPicker,  // closes the menu first
  ToggleBounce,
  ToggleOtherVehicles,
  ToggleAllPeople,
  ToggleVegetation,
  ToggleBuildings,
  ToggleStreetObjects,
  Amplitude,
  Tempo,           // outside DJ mode
  TempoDjRefusal,  // in DJ mode: the help text only
  ToggleDjMode,
  CycleFreeCamera,
  Reload,
  Close,
};
// Left or Right on a row; a repeat acts on the amplitude and tempo rows only.
MenuRowAction RowActionFor(int32_t row, bool repeat, bool djMode);

// The selection after Up (-1) or Down (+1), wrapping round the thirteen rows.
int32_t MoveSelection(int32_t selected, int32_t direction);

}  // namespace ui
