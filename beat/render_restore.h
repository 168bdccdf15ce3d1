#pragma once
// The render-restore lists: every render-time change of a frame matrix or a
// bone block is recorded there and undone after the frame.

// Reserves the lists' capacity once at start-up, so that the render pass
// does not grow them in the common case.
void ReserveRenderRestoreLists();

// Writes back every frame matrix and bone block the render hooks changed and
// clears the lists.
void RestoreRenderFrames();
