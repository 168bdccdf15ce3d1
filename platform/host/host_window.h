#pragma once
// Controls of the host stand-in for windows: scriptable windows on
// scriptable monitors. A window's frame follows its style the way the
// system's default theme draws it: a captioned style adds 3 pixels on each
// side and a 26-pixel caption above (a 1600x900 client is a 1606x929
// window); any other style has no frame.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/window.h"

namespace platform::host {

struct HostWindow {
  bool exists = true;
  bool minimized = false;
  bool stylesReadable = true;
  bool styleWritable = true;
  bool placeable = true;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  WindowRect rect;  // the window rectangle, screen coordinates
  WindowRect monitor{0, 0, 1920, 1080};
  WindowRect work{0, 0, 1920, 1040};
};

// The window of a handle (made on first use); the handle is any number but 0.
HostWindow& Window(uintptr_t handle);
void ForgetWindows();

// The frame a style draws around a client rectangle.
WindowRect FrameFor(const WindowRect& client, uint32_t style);

struct PlaceCall {
  uintptr_t window;
  int32_t x, y, width, height;
  uint32_t flags;
};
const std::vector<PlaceCall>& PlaceCalls();
size_t StyleWrites();

}  // namespace platform::host
