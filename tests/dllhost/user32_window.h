#pragma once
// The game window of the DLL host: USER32's window calls answer for the
// windows a test makes here, on one monitor; any other handle is no window.
// A captioned style (WS_CAPTION) draws a frame of 3 pixels a side and a
// 26-pixel caption, as the host's own platform layer does.
#include <cstdint>
#include <vector>

namespace dllhost {

struct FakeRect {
  int32_t left, top, right, bottom;
};

struct FakeWindow {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  FakeRect rect{0, 0, 0, 0};
  bool minimized = false;
};

// Makes (or replaces) the window of a handle.
FakeWindow& MakeWindow(uint32_t handle);
FakeWindow* FindWindowOf(uint32_t handle);
FakeRect MonitorRect();
FakeRect WorkRect();
void SetMonitor(FakeRect monitor, FakeRect work);

struct SetWindowPosCall {
  uint32_t window, insertAfter;
  int32_t x, y, cx, cy;
  uint32_t flags;
};
const std::vector<SetWindowPosCall>& SetWindowPosCalls();

}  // namespace dllhost
