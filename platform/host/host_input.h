#pragma once
// Keyboard, window and cursor controls of the host stand-in.
#include <cstdint>

namespace platform::host {
// Down sets "pressed since the last read" too, as a real key press does.
void SetKeyDown(int virtualKey, bool down);
// A press and release between two reads.
void TapKey(int virtualKey);
void ReleaseAllKeys();
void SetOwnWindowInFront(bool inFront);
// The cursor display count that ShowCursor moves (0 at start: shown).
int32_t CursorDisplayCount();
void SetCursorDisplayCount(int32_t count);
}  // namespace platform::host
