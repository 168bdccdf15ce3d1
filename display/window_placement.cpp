/*
 * Pure decisions for the window-mode guard. Each function takes plain rectangles, flags or a
 * parameter copy and returns a verdict, a position or new parameters, without touching a window or
 * device. PlaceBorderedWindow relies on CoversMonitor to tell a window the user moved from one
 * still stretched over the whole monitor.
 */
#include "display/window_placement.h"

#include <algorithm>

#include "display/bordered_window.h"

namespace display {

bool WindowNeedsCorrection(bool appliedBefore, uint32_t style, const platform::WindowRect& client, int32_t wantedWidth,
                           int32_t wantedHeight, bool topmost) {
  if (!appliedBefore) return true;
  // A style passes only when WantedWindowStyle leaves it unchanged, meaning its fixed bits are
  // already cleared and set. A topmost window is corrected whatever its size.
  return style != WantedWindowStyle(style) || client.Width() != wantedWidth || client.Height() != wantedHeight ||
         topmost;
}

bool CoversMonitor(const platform::WindowRect& window, const platform::WindowRect& monitor) {
  return window.left <= monitor.left && window.top <= monitor.top && window.right >= monitor.right &&
         window.bottom >= monitor.bottom;
}

WindowPosition PlaceBorderedWindow(bool appliedBefore, const platform::WindowRect& window,
                                   const platform::WindowRect& monitor, const platform::WindowRect& work,
                                   int32_t outerWidth, int32_t outerHeight, int32_t anchor) {
  // A window that covers its monitor counts as full screen and is re-anchored, even after an
  // earlier placement.
  if (appliedBefore && !CoversMonitor(window, monitor)) return {window.left, window.top};
  WindowPosition p;
  switch (anchor) {
    case kAnchorTopRight: p = {work.right - outerWidth, work.top}; break;
    case kAnchorTopLeft: p = {work.left, work.top}; break;
    case kAnchorBottomRight: p = {work.right - outerWidth, work.bottom - outerHeight}; break;
    case kAnchorBottomLeft: p = {work.left, work.bottom - outerHeight}; break;
    default:
      // Integer division truncates toward zero, as the placement always has.
      p = {work.left + (work.Width() - outerWidth) / 2, work.top + (work.Height() - outerHeight) / 2};
      break;
  }
  // Only left and top are clamped, so a window larger than the work area overhangs to the right
  // and bottom.
  p.x = std::max(p.x, work.left);
  p.y = std::max(p.y, work.top);
  return p;
}

game::d3d8::PresentParameters WindowedResetParameters(const game::d3d8::PresentParameters& requested,
                                                      bool displayModeRead, uint32_t displayFormat) {
  game::d3d8::PresentParameters copy = requested;
  copy.windowed = 1;
  copy.fullScreenRefreshRate = 0;
  copy.fullScreenPresentationInterval = 0;
  // A zero format is treated as no answer, and the requested format stays.
  if (displayModeRead && displayFormat != 0) copy.backBufferFormat = displayFormat;
  return copy;
}

}  // namespace display
