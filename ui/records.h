#pragma once
// The plain records the in-game menu and the hotkeys keep between frames.
#include <cstddef>
#include <cstdint>

namespace ui {

// Longest text the game's help box holds, in characters; a longer text is cut.
constexpr size_t kHelpMessageCapacity = 255;

struct MenuArrowKey {
  bool suppressedUntilReleased = false;
  uint64_t pressTick = 0;  // 0 = not pressed
  uint64_t nextRepeatTick = 0;
};

// Open flag, walking lock, selected row and the arrow keys' repeat state.
struct MenuState {
  bool open = false;
  bool walkingLocked = false;  // the menu set bit 0x10 of pad 0's DisablePlayerControls
  int32_t selectedRow = 0;
  uint64_t lastKeyTick = 0;
  MenuArrowKey arrows[4];
};

// Per key: the first reading only starts the record, so nothing that
// happened before it counts as a press.
struct HotkeyEdge {
  bool initialised = false;
  bool wasDown = false;
};

}  // namespace ui
