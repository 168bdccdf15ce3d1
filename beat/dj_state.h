#pragma once
// Whether the bounce waits: the game paused, or DJ mode without a live clock.

namespace beat {

// The bounce is held while the game is paused, and in DJ mode while the DJ
// clock is not live.
bool IsAnimationHeld();

}  // namespace beat
