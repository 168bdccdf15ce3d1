/*
 * Reads one virtual key's state, tells whether a window of this process is in front, and shows or
 * hides the cursor.
 */
#include <windows.h>

#include "platform/cursor.h"
#include "platform/input.h"

namespace platform {

KeyReading ReadKey(int vk) {
  SHORT s = GetAsyncKeyState(vk);
  KeyReading r;
  // The top bit means the key is down now, and the lowest bit means it was pressed since the
  // previous query.
  r.down = (s & 0x8000) != 0;
  r.pressedSinceLastRead = (s & 0x0001) != 0;
  return r;
}

bool IsOwnWindowInFront() {
  HWND w = GetForegroundWindow();
  if (!w) return false;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  return pid == GetCurrentProcessId();
}

int32_t ShowCursor(bool show) { return ::ShowCursor(show ? TRUE : FALSE); }

}  // namespace platform
