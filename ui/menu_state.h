#pragma once
// The in-game menu's opening and closing, and the walking lock it sets.
#include <cstdint>

#include "ui/records.h"

namespace ui {

constexpr int kMenuRowCount = 13;
constexpr int kMenuArrowKeys[4] = {0x26, 0x28, 0x25, 0x27};  // Up, Down, Left, Right

// Opens or closes the menu; nothing when the state is unchanged.
void SetMenuOpen(bool open);
// Gives the player's walking back when the menu had locked it.
void ReleaseMenuControlLock();

// Pad 0's DisablePlayerControls: a 16-bit field at this offset of the pad.
constexpr uint32_t kPadDisablePlayerControlsOffset = 0xF0;
constexpr uint16_t kMenuWalkingLockBit = 0x10;

}  // namespace ui
