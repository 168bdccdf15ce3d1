#pragma once
// Whether the bounce waits: the game paused, or DJ mode without a live clock.

namespace beat {

// The bounce is held while the game is paused, and in DJ mode while the DJ
// clock is not live. Inside a drawing pass the answer taken when it began.
bool IsAnimationHeld();

// The drawing pass: from the end of the drawing frame's update to the end of
// the HUD (or the next game-process frame, should the HUD not come). Every
// drawn vehicle, ped and scenery object asks whether the
// bounce waits, and the pause flags are read through a memory query each
// time (a system call in the game); nothing the answer depends on changes
// while the game draws, so it is taken once when the pass begins.
void BeginDrawingPass();
void EndDrawingPass();

}  // namespace beat
