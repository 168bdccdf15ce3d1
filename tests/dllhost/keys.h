#pragma once
// The keyboard as GetAsyncKeyState reports it (bit 15 down now, bit 0
// pressed since the last read), and the foreground window: a test presses,
// releases and taps virtual keys and puts the game's window in front.
#include <cstdint>

namespace dllhost {

void PressKey(int virtualKey);
void ReleaseKey(int virtualKey);
// A press and release between two reads.
void TapKey(int virtualKey);
// While in front, the foreground window belongs to this process (it is not
// by default).
void SetGameWindowInFront(bool inFront);

}  // namespace dllhost
