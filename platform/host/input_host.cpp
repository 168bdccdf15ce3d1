/*
 * Keeps the keyboard as 256 down flags plus 256 press latches, together with an in-front flag and
 * a cursor display counter, all atomic. Test controls set these values and the plug-in's reads
 * consume them.
 */
#include <atomic>

#include "platform/cursor.h"
#include "platform/host/host_input.h"
#include "platform/input.h"

namespace platform {
namespace {
std::atomic<bool> g_down[256];
std::atomic<bool> g_pressed[256];
std::atomic<bool> g_inFront{true};
std::atomic<int32_t> g_cursorCount{0};
}  // namespace

// Works like the system counter: from 0, a show gives 1 and a hide then gives 0.
int32_t ShowCursor(bool show) { return show ? ++g_cursorCount : --g_cursorCount; }

KeyReading ReadKey(int vk) {
  KeyReading r;
  if (vk < 0 || vk > 255) return r;
  r.down = g_down[vk].load();
  // Exchanging clears the latch, so a second read reports no press until the next tap or
  // up-to-down change.
  r.pressedSinceLastRead = g_pressed[vk].exchange(false);
  return r;
}

bool IsOwnWindowInFront() { return g_inFront.load(); }

namespace host {
void SetKeyDown(int vk, bool down) {
  if (vk < 0 || vk > 255) return;
  // Only an up-to-down change latches a press, so setting a key down twice latches it once.
  if (down && !g_down[vk].load()) g_pressed[vk].store(true);
  g_down[vk].store(down);
}
void TapKey(int vk) {
  if (vk < 0 || vk > 255) return;
  g_pressed[vk].store(true);
}
void ReleaseAllKeys() {
  for (int i = 0; i < 256; ++i) {
    g_down[i].store(false);
    g_pressed[i].store(false);
  }
}
void SetOwnWindowInFront(bool inFront) { g_inFront.store(inFront); }
int32_t CursorDisplayCount() { return g_cursorCount.load(); }
void SetCursorDisplayCount(int32_t count) { g_cursorCount.store(count); }
}  // namespace host
}  // namespace platform
