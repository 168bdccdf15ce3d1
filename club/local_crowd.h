#pragma once
// The club crowd's per-frame driver, once per game-process frame (on 1.0 EN
// while [Club] LocalCrowd is on): the performance log and club control, the
// cursor of the clean view, the input lock, a pending respawn, the player's
// own dance (F12 and the automatic dance), and every actor of the cast:
// created near the player, hidden when the player leaves, reset in place
// when it comes back, its skin and its death looked after, then handed to
// the behaviour of the other club parts. Once a second the status outputs.
#include <cstdint>

#include "core/frame_context.h"
#include "game/pad.h"

namespace club {

void UpdateLocalCrowd(const core::FrameContext& frame);

// The player's dance after Shift+F12: 228, 231, 229, 227, then 228 again;
// any other dance goes to 228.
int32_t NextPlayerDance(int32_t selected);

// The input lock's blanking of pad 0's current input words: those of the
// on-foot layout, or of the layout whose mode word is 2.
void BlankPadForInputLock(CPad* pad);

}  // namespace club
