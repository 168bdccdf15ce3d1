#pragma once
// The on-foot free camera's install: the checks of the game's code round the
// six call sites (and VC:MP's relocations of it), the all-or-nothing write,
// and the operand verdict that pauses or resumes the free camera.
#include <cstdint>
#include <string>

namespace camera {

void InstallFreeCamera();
// The context calls, then the signatures; false with the first failure's text.
bool VerifyFreeCameraSites(std::string& message);
// Reads only. True with the common shift of each operand kind when every
// operand is stock or shifted as VC:MP shifts it.
bool ProbeVcmpOperandShift(std::string& message, uint32_t& cameraShift, uint32_t& playersShift);
void CheckFreeCameraOperands();
// A re-check found changed code: the free camera (foot and vehicles) stays
// off for the rest of the run, with one line naming the failure.
void DisengageFreeCamera(const std::string& message);

// The base of vcmp-game.dll, 0 when it is not loaded.
uint32_t VcmpModuleBase();

}  // namespace camera
