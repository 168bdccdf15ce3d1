#pragma once
// The window-mode guard's decisions over plain values: the style a bordered
// window wants, whether a window needs correcting, where it goes, and the
// windowed copy of a device Reset's parameters.
#include <cstdint>

#include "game/d3d8.h"
#include "platform/window.h"

namespace display {

// Pop-up, maximised, sizing frame and maximise box removed; caption, system
// menu and minimise box set; every other bit kept.
constexpr uint32_t WantedWindowStyle(uint32_t style) { return (style & 0x7E30FFFFu) | 0x00CA0000u; }

// Before the first placement always; afterwards only a window whose style,
// client size or topmost state is off.
bool WindowNeedsCorrection(bool appliedBefore, uint32_t style, const platform::WindowRect& client, int32_t wantedWidth,
                           int32_t wantedHeight, bool topmost);

// The window's rectangle contains the monitor's.
bool CoversMonitor(const platform::WindowRect& window, const platform::WindowRect& monitor);

struct WindowPosition {
  int32_t x = 0;
  int32_t y = 0;
};
// Where a window of the outer size goes: a window placed before that does
// not cover its monitor stays where the user put it; otherwise it is
// anchored in the work area, never above or left of it.
WindowPosition PlaceBorderedWindow(bool appliedBefore, const platform::WindowRect& window,
                                   const platform::WindowRect& monitor, const platform::WindowRect& work,
                                   int32_t outerWidth, int32_t outerHeight, int32_t anchor);

// A full-screen Reset request made windowed: the display's format when the
// query gave one, else the requested one; no full-screen rate or interval.
game::d3d8::PresentParameters WindowedResetParameters(const game::d3d8::PresentParameters& requested,
                                                      bool displayModeRead, uint32_t displayFormat);

}  // namespace display
