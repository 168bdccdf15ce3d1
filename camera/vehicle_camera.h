#pragma once
// The vehicle free camera: the rewritten string-camera call, the orbit's
// shell round the game's camera, and its install and re-check.
#include <string>

namespace camera {

void InstallVehicleFreeCamera();
// The 17 signatures round the string-camera call; the first mismatch's text.
bool VerifyCallSiteBytes(std::string& message);
// Forgets the orbit (camera, vehicle, offsets and the last mouse input).
void ResetVehicleCameraOrbit();
// The re-check of the rewritten call and its signatures, and the stats line.
void VerifyVehicleFreeCameraHook();

// The replacement of the string camera, with its arguments in plain form:
// puts back the Source the orbit wrote when nothing else moved the camera,
// runs the game's string camera, then the orbit.
void ProcessCamOnAStringBody(void* camera, const void* target, float a, float b, float c);
// The orbit step on the camera the game's string camera just placed.
void UpdateFreeCameraLook(void* camera);

}  // namespace camera
