#pragma once
// What the menu shows of the free camera and its row's cycle. The free camera
// itself is not part of this build: it reports itself unavailable, and its
// row refuses with the help text that says so.

namespace ui {

struct FreeCameraMenuFlags {
  bool on = false;
  bool unavailable = false;
  bool disengaged = false;
  bool vehicleOn = false;
  bool vehicleUnavailable = false;
};
FreeCameraMenuFlags GetFreeCameraMenuFlags();

// The menu's free camera row.
void CycleFreeCamera();

}  // namespace ui
