#pragma once
// What the menu shows of the free camera and its row's cycle: OFF, ON on
// foot and in vehicles, ON on foot only.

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
