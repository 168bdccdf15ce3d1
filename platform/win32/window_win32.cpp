/*
 * Passes the platform window functions to the Win32 API. Windows arrive as plain numbers and are
 * cast back to handles, and system rectangles are copied field by field into WindowRect. Each
 * function that reads or changes the window returns false when its system call fails, and then
 * leaves its outputs untouched. IsWindowHandle and IsWindowMinimized just turn the system answer
 * into a bool.
 */
#include <windows.h>

#include "platform/window.h"

namespace platform {

namespace {

// There is no validity check here, so a stale or zero number goes straight to the system call.
HWND Handle(uintptr_t window) { return reinterpret_cast<HWND>(window); }

void From(const RECT& r, WindowRect& out) {
  out.left = r.left;
  out.top = r.top;
  out.right = r.right;
  out.bottom = r.bottom;
}

}  // namespace

// Zero is refused before the system is asked, so a handle that was never set reads as no window.
bool IsWindowHandle(uintptr_t window) { return window != 0 && IsWindow(Handle(window)) != FALSE; }

bool IsWindowMinimized(uintptr_t window) { return IsIconic(Handle(window)) != FALSE; }

bool ReadWindowStyles(uintptr_t window, uint32_t& style, uint32_t& exStyle) {
  // A style of 0 is a valid answer, so the error state tells a failure apart.
  SetLastError(0);
  const LONG s = GetWindowLongW(Handle(window), GWL_STYLE);
  if (s == 0 && GetLastError() != 0) return false;
  SetLastError(0);
  const LONG e = GetWindowLongW(Handle(window), GWL_EXSTYLE);
  if (e == 0 && GetLastError() != 0) return false;
  style = static_cast<uint32_t>(s);
  exStyle = static_cast<uint32_t>(e);
  return true;
}

bool WriteWindowStyle(uintptr_t window, uint32_t style) {
  SetLastError(0);
  const LONG previous = SetWindowLongW(Handle(window), GWL_STYLE, static_cast<LONG>(style));
  // SetWindowLongW returns the previous style. A previous style of 0 counts as success unless an
  // error was recorded, and clearing the error state first is what makes that test mean anything.
  return previous != 0 || GetLastError() == 0;
}

bool ReadClientRect(uintptr_t window, WindowRect& out) {
  RECT r;
  if (!GetClientRect(Handle(window), &r)) return false;
  From(r, out);
  return true;
}

bool ReadWindowRect(uintptr_t window, WindowRect& out) {
  RECT r;
  if (!GetWindowRect(Handle(window), &r)) return false;
  From(r, out);
  return true;
}

bool AdjustWindowRectFor(WindowRect& rect, uint32_t style, uint32_t exStyle) {
  RECT r{rect.left, rect.top, rect.right, rect.bottom};
  // The menu flag is FALSE. The rectangle grows outward by the frame the styles imply, so a client
  // rectangle becomes the window rectangle that holds it.
  if (!AdjustWindowRectEx(&r, style, FALSE, exStyle)) return false;
  From(r, rect);
  return true;
}

bool ReadNearestMonitor(uintptr_t window, WindowRect& monitor, WindowRect& work) {
  // MONITOR_DEFAULTTONEAREST yields the closest monitor even for a window that lies on no screen.
  HMONITOR m = MonitorFromWindow(Handle(window), MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  // GetMonitorInfoW needs cbSize set before the call.
  info.cbSize = sizeof(info);
  if (!m || !GetMonitorInfoW(m, &info)) return false;
  From(info.rcMonitor, monitor);
  From(info.rcWork, work);
  return true;
}

bool PlaceWindowNotTopmost(uintptr_t window, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) {
  // When kPlaceNoZOrder is in the flags, the system ignores HWND_NOTOPMOST and keeps the current
  // order.
  return SetWindowPos(Handle(window), HWND_NOTOPMOST, x, y, width, height, flags) != FALSE;
}

}  // namespace platform
