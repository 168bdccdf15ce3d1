#pragma once
// The drawing event's "before" handler, run once per drawn frame.
void OnDrawingFrame();

// Lets the next call count as the first drawn frame again (host tests only).
void ResetDrawingFrameForTest();
