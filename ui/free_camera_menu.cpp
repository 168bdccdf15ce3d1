#include "ui/free_camera_menu.h"

#include "core/log.h"
#include "ui/menu_game.h"

namespace ui {

namespace {
bool g_absenceLogged = false;
}

FreeCameraMenuFlags GetFreeCameraMenuFlags() {
  FreeCameraMenuFlags f;
  f.unavailable = true;
  f.vehicleUnavailable = true;
  return f;
}

void CycleFreeCamera() {
  if (!g_absenceLogged) {
    g_absenceLogged = true;
    core::WriteLogLine("Free camera unavailable: not part of this build");
  }
  SetGameHelpMessage("Free camera unavailable here: see Quorlatine.log");
}

}  // namespace ui
