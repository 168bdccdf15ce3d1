#pragma once
// The in-game menu's state: open flag, walking lock, selected row and the
// arrow keys' repeat state. One process-wide record, zero at load.
#include <cstdint>

namespace ui {

constexpr int kMenuRowCount = 13;
constexpr int kMenuArrowKeys[4] = {0x26, 0x28, 0x25, 0x27};  // Up, Down, Left, Right

struct MenuArrowKey {
  bool suppressedUntilReleased = false;
  uint64_t pressTick = 0;  // 0 = not pressed
  uint64_t nextRepeatTick = 0;
};

struct MenuState {
  bool open = false;
  bool walkingLocked = false;  // the menu set bit 0x10 of pad 0's DisablePlayerControls
  int32_t selectedRow = 0;
  uint64_t lastKeyTick = 0;
  MenuArrowKey arrows[4];
};

extern MenuState PluginMenuState;

// Opens or closes the menu; nothing when the state is unchanged.
void SetMenuOpen(bool open);
// Gives the player's walking back when the menu had locked it.
void ReleaseMenuControlLock();

// Pad 0's DisablePlayerControls: a 16-bit field at this offset of the pad.
constexpr uint32_t kPadDisablePlayerControlsOffset = 0xF0;
constexpr uint16_t kMenuWalkingLockBit = 0x10;

}  // namespace ui
