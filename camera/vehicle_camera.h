#pragma once
// The vehicle free camera: the mouse orbit round the player's car.
namespace camera {

void InstallVehicleFreeCamera();
// Forgets the orbit (camera, vehicle, offsets and the last mouse input).
void ResetVehicleCameraOrbit();
// The re-check of the rewritten string-camera call and its signatures.
void VerifyVehicleFreeCameraHook();

}  // namespace camera
