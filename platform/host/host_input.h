#pragma once
// Keyboard controls of the host stand-in.
namespace platform::host {
// Down sets "pressed since the last read" too, as a real key press does.
void SetKeyDown(int virtualKey, bool down);
// A press and release between two reads.
void TapKey(int virtualKey);
void ReleaseAllKeys();
void SetOwnWindowInFront(bool inFront);
}  // namespace platform::host
