#include "ui/free_camera_menu.h"
#include "core/log.h"
#include "ui/menu_game.h"
#include "ui/state.h"

namespace ui {

FreeCameraMenuFlags GetFreeCameraMenuFlags() {
  FreeCameraMenuFlags f;
  f.unavailable = true;
  f.vehicleUnavailable = true;
  return f;
}

void CycleFreeCamera() {
  core::LogOnce(Ui().freeCameraAbsenceLogged, "Free camera unavailable: not part of this build");
  SetGameHelpMessage("Free camera unavailable here: see Quorlatine.log");
}

}  // namespace ui
