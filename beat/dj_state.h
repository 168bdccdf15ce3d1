#pragma once
// DJ mode switched on, and the DJ clock delivering a live beat.

namespace beat {

extern bool DjMode;
extern bool DjClockLive;

// The bounce is held while the game is paused, and in DJ mode while the DJ
// clock is not live.
bool IsAnimationHeld();

}  // namespace beat
