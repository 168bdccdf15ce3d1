#pragma once
// The game's window as the window-mode guard sees it: its styles, its
// rectangles, the monitor it is on, and its placement. Windows are named by
// their handle as a plain number.
#include <cstdint>

namespace platform {

struct WindowRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const WindowRect&) const = default;
};

// Window styles and the placement flags the guard uses, with the system's
// numbers.
constexpr uint32_t kStyleCaption = 0x00C00000;  // title bar and border
constexpr uint32_t kExStyleTopmost = 0x00000008;
constexpr uint32_t kPlaceNoZOrder = 0x0004;
constexpr uint32_t kPlaceNoActivate = 0x0010;
constexpr uint32_t kPlaceFrameChanged = 0x0020;

// IsWindow.
bool IsWindowHandle(uintptr_t window);
// IsIconic.
bool IsWindowMinimized(uintptr_t window);
// GetWindowLong of the style and the extended style; false when the window
// does not answer.
bool ReadWindowStyles(uintptr_t window, uint32_t& style, uint32_t& exStyle);
// SetWindowLong of the style.
bool WriteWindowStyle(uintptr_t window, uint32_t style);
// GetClientRect (left and top 0) and GetWindowRect (screen coordinates).
bool ReadClientRect(uintptr_t window, WindowRect& out);
bool ReadWindowRect(uintptr_t window, WindowRect& out);
// AdjustWindowRectEx without a menu: the window rectangle for a client
// rectangle under the styles.
bool AdjustWindowRectFor(WindowRect& rect, uint32_t style, uint32_t exStyle);
// The monitor nearest to the window: its whole rectangle and its work area.
bool ReadNearestMonitor(uintptr_t window, WindowRect& monitor, WindowRect& work);
// SetWindowPos behind the topmost windows (HWND_NOTOPMOST) with the flags.
bool PlaceWindowNotTopmost(uintptr_t window, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags);

}  // namespace platform
