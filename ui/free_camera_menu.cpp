#include "ui/free_camera_menu.h"

#include <string>

#include "camera/free_camera_install.h"
#include "camera/state.h"
#include "camera/vehicle_camera.h"
#include "core/config_file.h"
#include "core/log.h"
#include "ui/menu_game.h"

namespace ui {

namespace {

constexpr const char* kUnavailableHelp = "Free camera unavailable here: see Quorlatine.log";

}  // namespace

FreeCameraMenuFlags GetFreeCameraMenuFlags() {
  const camera::FreeCameraState& s = camera::Camera().freeCamera;
  FreeCameraMenuFlags f;
  f.on = s.on;
  f.unavailable = s.unavailable;
  f.disengaged = s.disengaged;
  f.vehicleOn = s.vehicleOn;
  f.vehicleUnavailable = s.vehicleUnavailable;
  return f;
}

void CycleFreeCamera() {
  camera::FreeCameraState& s = camera::Camera().freeCamera;
  if (s.unavailable || s.disengaged) {
    SetGameHelpMessage(kUnavailableHelp);
    return;
  }
  // The menu's choice stands for this run: the gate never reads the keys over it.
  s.settingsRead = true;
  s.vehicleSettingsRead = true;
  if (!s.on) {
    s.on = true;
    s.vehicleOn = true;
  } else if (s.vehicleOn && !s.vehicleUnavailable) {
    s.vehicleOn = false;
  } else {
    s.on = false;
  }
  core::WriteConfigSwitch("Controls", "FreeCamera", s.on);
  core::WriteConfigSwitch("Controls", "FreeCameraVehicle", s.vehicleOn);
  if (s.on && !s.installed) camera::InstallFreeCamera();
  if (s.vehicleOn && s.installed && !s.vehicleInstalled) camera::InstallVehicleFreeCamera();
  if (!s.vehicleOn) camera::ResetVehicleCameraOrbit();

  // The help text follows what the installs made of the choice: a refused
  // install must not announce a free camera that is not there.
  if (s.on && s.unavailable)
    SetGameHelpMessage(kUnavailableHelp);
  else if (!s.on)
    SetGameHelpMessage("Free camera OFF: Tommy turns with the mouse camera (vanilla).");
  else if (s.vehicleOn && !s.vehicleUnavailable)
    SetGameHelpMessage("Free camera ON: Tommy turns only where he walks; in cars the mouse orbits the camera.");
  else
    SetGameHelpMessage("Free camera ON on foot; car camera vanilla.");
  core::WriteLogLine(std::string("Free camera from the F11 menu: on foot ") + (s.on ? "on" : "off") + ", vehicles " +
                     (s.vehicleOn ? "on" : "off"));
}

}  // namespace ui
