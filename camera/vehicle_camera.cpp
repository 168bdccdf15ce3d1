#include "camera/vehicle_camera.h"

#include "camera/state.h"
#include "core/log.h"

namespace camera {

// The orbit round the car is not built yet: the car camera stays the game's.
void InstallVehicleFreeCamera() {
  FreeCameraState& s = Camera().freeCamera;
  if (s.vehicleInstalled || s.vehicleUnavailable) return;
  s.vehicleUnavailable = true;
  core::WriteLogLine("Free camera (vehicles): not part of this build; the car camera stays vanilla");
}

void ResetVehicleCameraOrbit() {}

void VerifyVehicleFreeCameraHook() {
  if (!Camera().freeCamera.vehicleInstalled) return;
}

}  // namespace camera
