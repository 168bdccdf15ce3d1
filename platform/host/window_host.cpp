/*
 * Models windows as a map from handle to HostWindow under one mutex, and records each placement
 * call and each style write for tests to inspect. A window's rect is its outer frame. A captioned
 * style adds 3 on the left, right and bottom and 26 on top around the client area. Client size,
 * style changes and AdjustWindowRectFor all derive from FrameFor. A handle whose entry has exists
 * unset answers as no window.
 */
#include <map>
#include <mutex>

#include "platform/host/host_window.h"
#include "platform/window.h"

namespace platform {

namespace {

struct Windows {
  std::mutex lock;
  std::map<uintptr_t, host::HostWindow> windows;
  std::vector<host::PlaceCall> places;
  size_t styleWrites = 0;
};

Windows& W() {
  static Windows* w = new Windows();
  return *w;
}

// The window of the handle when it exists; null otherwise.
host::HostWindow* Find(uintptr_t handle) {
  auto it = W().windows.find(handle);
  // Find takes no lock itself, so every caller holds W().lock while it runs.
  return it == W().windows.end() || !it->second.exists ? nullptr : &it->second;
}

// All bits of kStyleCaption must be set for a style to count as captioned.
bool Captioned(uint32_t style) { return (style & kStyleCaption) == kStyleCaption; }

}  // namespace

namespace host {

HostWindow& Window(uintptr_t handle) {
  std::lock_guard<std::mutex> g(W().lock);
  // operator[] creates a default entry for an unknown handle, so a test can set up a new window
  // through this reference.
  return W().windows[handle];
}

// Clears the windows, the placement log and the style-write count together.
void ForgetWindows() {
  std::lock_guard<std::mutex> g(W().lock);
  W().windows.clear();
  W().places.clear();
  W().styleWrites = 0;
}

// Example: client {100,100,740,580} with a caption gives frame {97,74,743,583}; without one the
// rect is unchanged.
WindowRect FrameFor(const WindowRect& client, uint32_t style) {
  WindowRect r = client;
  if (Captioned(style)) {
    r.left -= 3;
    r.right += 3;
    r.top -= 26;
    r.bottom += 3;
  }
  return r;
}

const std::vector<PlaceCall>& PlaceCalls() { return W().places; }
size_t StyleWrites() { return W().styleWrites; }

}  // namespace host

bool IsWindowHandle(uintptr_t window) {
  std::lock_guard<std::mutex> g(W().lock);
  return window != 0 && Find(window) != nullptr;
}

bool IsWindowMinimized(uintptr_t window) {
  std::lock_guard<std::mutex> g(W().lock);
  const host::HostWindow* w = Find(window);
  return w && w->minimized;
}

bool ReadWindowStyles(uintptr_t window, uint32_t& style, uint32_t& exStyle) {
  std::lock_guard<std::mutex> g(W().lock);
  const host::HostWindow* w = Find(window);
  if (!w || !w->stylesReadable) return false;
  style = w->style;
  exStyle = w->exStyle;
  return true;
}

bool WriteWindowStyle(uintptr_t window, uint32_t style) {
  std::lock_guard<std::mutex> g(W().lock);
  host::HostWindow* w = Find(window);
  if (!w || !w->styleWritable) return false;
  // The window keeps its client area where it was; the frame follows the
  // new style (as after the frame change the placement announces).
  const WindowRect client = w->rect;
  WindowRect inner = client;
  // The old frame is removed first: captioned {97,74,743,583} gives inner {100,100,740,580}, which
  // an uncaptioned new style then keeps as its rect.
  if (Captioned(w->style)) {
    inner.left += 3;
    inner.right -= 3;
    inner.top += 26;
    inner.bottom -= 3;
  }
  w->style = style;
  w->rect = host::FrameFor(inner, style);
  // Only successful writes are counted.
  ++W().styleWrites;
  return true;
}

bool ReadClientRect(uintptr_t window, WindowRect& out) {
  std::lock_guard<std::mutex> g(W().lock);
  const host::HostWindow* w = Find(window);
  if (!w) return false;
  // The frame of an empty rect is just the borders: captioned {-3,-26,3,3}, 6 wide and 29 high, so
  // a 646x509 window reports a 640x480 client area at the origin.
  const WindowRect frame = host::FrameFor(WindowRect{}, w->style);
  out = WindowRect{0, 0, w->rect.Width() - frame.Width(), w->rect.Height() - frame.Height()};
  return true;
}

bool ReadWindowRect(uintptr_t window, WindowRect& out) {
  std::lock_guard<std::mutex> g(W().lock);
  const host::HostWindow* w = Find(window);
  if (!w) return false;
  out = w->rect;
  return true;
}

// The extended style is ignored, and the call always succeeds.
bool AdjustWindowRectFor(WindowRect& rect, uint32_t style, uint32_t) {
  rect = host::FrameFor(rect, style);
  return true;
}

bool ReadNearestMonitor(uintptr_t window, WindowRect& monitor, WindowRect& work) {
  std::lock_guard<std::mutex> g(W().lock);
  const host::HostWindow* w = Find(window);
  if (!w) return false;
  monitor = w->monitor;
  work = w->work;
  return true;
}

bool PlaceWindowNotTopmost(uintptr_t window, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) {
  std::lock_guard<std::mutex> g(W().lock);
  host::HostWindow* w = Find(window);
  // The call is logged before the checks, so a call on a missing or unplaceable window still
  // appears in PlaceCalls.
  W().places.push_back({window, x, y, width, height, flags});
  if (!w || !w->placeable) return false;
  w->rect = WindowRect{x, y, x + width, y + height};
  // A successful placement also clears the topmost bit.
  w->exStyle &= ~kExStyleTopmost;
  return true;
}

}  // namespace platform
