#pragma once
// Keyboard and foreground window as the plug-in sees them.
#include <cstdint>

namespace platform {

// GetAsyncKeyState of a virtual key: bit 15 (down now) and bit 0 (pressed
// since the last read).
struct KeyReading {
  bool down = false;
  bool pressedSinceLastRead = false;
};
KeyReading ReadKey(int virtualKey);
inline bool IsKeyDown(int virtualKey) { return ReadKey(virtualKey).down; }

// True when the foreground window belongs to this process.
bool IsOwnWindowInFront();

}  // namespace platform
