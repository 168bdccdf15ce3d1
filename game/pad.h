#pragma once
// The game's pad (CPad, as CPad::GetPad answers it): the left stick of its
// current state, the word that says which input layout the pad reads, and
// the mask of player controls the game ignores. The club's input lock clears
// further words of the current state by their offsets.
#include <cstddef>
#include <cstdint>

struct CPad {
  int16_t leftStickX;  // -128..128
  int16_t leftStickY;
  uint8_t unused04[0xEC - 0x04];
  uint16_t mode;
  uint8_t unusedEE[0xF0 - 0xEE];
  uint16_t disablePlayerControls;
};
static_assert(offsetof(CPad, leftStickY) == 0x02);
static_assert(offsetof(CPad, mode) == 0xEC);
static_assert(offsetof(CPad, disablePlayerControls) == 0xF0);
