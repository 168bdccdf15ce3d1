/*
 * Stands in for USER32's window and monitor calls over a map of windows keyed by handle, which
 * tests fill through MakeWindow; DLL code reaches the functions through the export list at the
 * end. A window's rect is its outer rect, and its client size is found by removing the caption
 * frame when the style has the full caption bits. One monitor with a fixed handle answers every
 * MonitorFromWindow. Each SetWindowPos call is logged, even for an unknown handle, before the
 * window moves.
 */
#include "user32_window.h"

#include <map>

#include "exports.h"
#include "thread_block.h"
#include "win32.h"

namespace dllhost {

namespace {

using namespace win;

// Both bits must be set for Captioned to count a style as captioned.
constexpr uint32_t kCaption = 0x00C00000;
constexpr int32_t kGwlStyle = -16;
constexpr int32_t kGwlExStyle = -20;
constexpr DWORD kErrorInvalidWindowHandle = 1400;
constexpr uint32_t kTopmost = 0x8;
// The only handle GetMonitorInfoW accepts.
constexpr uint32_t kMonitor = 0x4D4F4E31;  // the one monitor's handle
const uint32_t kNotTopmost = static_cast<uint32_t>(-2);
constexpr uint32_t kNoZOrder = 0x0004;

// A std::map, so pointers from FindWindowOf stay valid as other windows are added.
std::map<uint32_t, FakeWindow> g_windows;
FakeRect g_monitor{0, 0, 1920, 1080};
FakeRect g_work{0, 0, 1920, 1040};
std::vector<SetWindowPosCall> g_places;

bool Captioned(uint32_t style) { return (style & kCaption) == kCaption; }

// E.g. {0,0,800,600} with a caption becomes {-3,-26,803,603}, 806 by 629.
FakeRect Frame(FakeRect r, uint32_t style) {
  if (Captioned(style)) {
    r.left -= 3;
    r.right += 3;
    r.top -= 26;
    r.bottom += 3;
  }
  return r;
}

// Sets error 1400 on a miss; IsWindow and IsIconic call FindWindowOf directly and leave the last
// error alone.
FakeWindow* Lookup(void* handle) {
  FakeWindow* w = FindWindowOf(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)));
  if (!w) SetLastErrorValue(kErrorInvalidWindowHandle);
  return w;
}

BOOL WINAPI IsWindow(void* h) { return FindWindowOf(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h))) ? 1 : 0; }
BOOL WINAPI IsIconic(void* h) {
  FakeWindow* w = FindWindowOf(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)));
  return w && w->minimized ? 1 : 0;
}

LONG WINAPI GetWindowLongW(void* h, int32_t index) {
  FakeWindow* w = Lookup(h);
  if (!w) return 0;
  if (index == kGwlStyle) return static_cast<LONG>(w->style);
  if (index == kGwlExStyle) return static_cast<LONG>(w->exStyle);
  SetLastErrorValue(kErrorInvalidParameter);
  return 0;
}

// For the style, the old frame is stripped to get the client area and the new frame put round it:
// {-3,-26,803,603} captioned, set to style 0, becomes {0,0,800,600}. Clearing the last error lets
// a caller tell an old value of 0 from failure.
LONG WINAPI SetWindowLongW(void* h, int32_t index, LONG value) {
  FakeWindow* w = Lookup(h);
  if (!w) return 0;
  if (index == kGwlExStyle) {
    const uint32_t old = w->exStyle;
    w->exStyle = static_cast<uint32_t>(value);
    return static_cast<LONG>(old);
  }
  if (index != kGwlStyle) {
    SetLastErrorValue(kErrorInvalidParameter);
    return 0;
  }
  // The client area stays; the frame follows the new style.
  const uint32_t old = w->style;
  FakeRect client = w->rect;
  if (Captioned(old)) {
    client.left += 3;
    client.right -= 3;
    client.top += 26;
    client.bottom -= 3;
  }
  w->style = static_cast<uint32_t>(value);
  w->rect = Frame(client, w->style);
  SetLastErrorValue(0);
  return static_cast<LONG>(old);
}

BOOL WINAPI GetWindowRect(void* h, FakeRect* out) {
  FakeWindow* w = Lookup(h);
  if (!w || !out) return 0;
  *out = w->rect;
  return 1;
}

// The frame size comes from framing an empty rect: 6 wide and 29 tall when captioned, so an 806 by
// 629 window has a client of {0,0,800,600}.
BOOL WINAPI GetClientRect(void* h, FakeRect* out) {
  FakeWindow* w = Lookup(h);
  if (!w || !out) return 0;
  const FakeRect frame = Frame(FakeRect{0, 0, 0, 0}, w->style);
  const int32_t fw = frame.right - frame.left, fh = frame.bottom - frame.top;
  *out = FakeRect{0, 0, w->rect.right - w->rect.left - fw, w->rect.bottom - w->rect.top - fh};
  return 1;
}

BOOL WINAPI AdjustWindowRectEx(FakeRect* rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return 0;
  *rect = Frame(*rect, style);
  // A menu adds 20 pixels above; exStyle plays no part.
  if (menu) rect->top -= 20;
  return 1;
}

void* WINAPI MonitorFromWindow(void* h, DWORD flags) { return reinterpret_cast<void*>(uintptr_t{kMonitor}); }

struct MonitorInfo {
  DWORD cbSize;
  FakeRect monitor;
  FakeRect work;
  DWORD flags;
};

BOOL WINAPI GetMonitorInfoW(void* monitor, MonitorInfo* info) {
  // cbSize must be at least the whole struct; flags 1 marks the primary monitor.
  if (reinterpret_cast<uintptr_t>(monitor) != kMonitor || !info || info->cbSize < sizeof(MonitorInfo)) return 0;
  info->monitor = g_monitor;
  info->work = g_work;
  info->flags = 1;
  return 1;
}

BOOL WINAPI SetWindowPos(void* h, void* after, int32_t x, int32_t y, int32_t cx, int32_t cy, UINT flags) {
  const uint32_t handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h));
  // Logged before the lookup, so calls on unknown handles show up too.
  g_places.push_back({handle, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(after)), x, y, cx, cy, flags});
  FakeWindow* w = Lookup(h);
  if (!w) return 0;
  w->rect = FakeRect{x, y, x + cx, y + cy};
  // Only an insertAfter of -2 with z-order enabled changes exStyle, and only by clearing the
  // topmost bit.
  if (!(flags & kNoZOrder) && static_cast<uint32_t>(reinterpret_cast<uintptr_t>(after)) == kNotTopmost)
    w->exStyle &= ~kTopmost;
  return 1;
}

}  // namespace

// Assigning a fresh FakeWindow resets an existing handle's window in place.
FakeWindow& MakeWindow(uint32_t handle) { return g_windows[handle] = FakeWindow{}; }
FakeWindow* FindWindowOf(uint32_t handle) {
  auto it = g_windows.find(handle);
  return it == g_windows.end() ? nullptr : &it->second;
}
FakeRect MonitorRect() { return g_monitor; }
FakeRect WorkRect() { return g_work; }
void SetMonitor(FakeRect monitor, FakeRect work) {
  g_monitor = monitor;
  g_work = work;
}
const std::vector<SetWindowPosCall>& SetWindowPosCalls() { return g_places; }

namespace {

#define FN(dll, name, fn) \
  { dll, name, reinterpret_cast<const void*>(&fn) }
ExportList kExports{
    FN("USER32.dll", "IsWindow", IsWindow),
    FN("USER32.dll", "IsIconic", IsIconic),
    FN("USER32.dll", "GetWindowLongW", GetWindowLongW),
    FN("USER32.dll", "SetWindowLongW", SetWindowLongW),
    FN("USER32.dll", "GetWindowRect", GetWindowRect),
    FN("USER32.dll", "GetClientRect", GetClientRect),
    FN("USER32.dll", "AdjustWindowRectEx", AdjustWindowRectEx),
    FN("USER32.dll", "MonitorFromWindow", MonitorFromWindow),
    FN("USER32.dll", "GetMonitorInfoW", GetMonitorInfoW),
    FN("USER32.dll", "SetWindowPos", SetWindowPos),
};
#undef FN

}  // namespace

}  // namespace dllhost
