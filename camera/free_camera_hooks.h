#pragma once
// The free camera's replacements at the six rewritten call sites: who a call
// serves (the engagement) and the three bodies. Each replacement answers as
// the stock callee would unless the free camera governs the local player.
#include <cstdint>

#include "camera/free_camera_tables.h"
#include "camera/records.h"
#include "game/entity.h"
#include "game/game_addr.h"

namespace camera {

// 0 for a non-finite angle; else the angle brought into [-pi, pi).
float WrapAngleOrZero(float angle);

FreeCameraEngagement GetFreeCameraEngagement(const CPed* ped);

// The bodies, with the stock callees' arguments in plain form. The game
// reaches them through the entries below.
bool CanStrafeOrMouseControlBody(CPed* ped);
bool UsingMouseCamHook(void* camera, CPed* ped);
void PlayerControlRunAroundBody(CPed* ped, void* pad);

// The code address written at a site of this kind: in the DLL the entry that
// keeps the game's registers; on the host a stand-in taking the same values
// as plain arguments (the mouse-camera entries take (camera, ped)).
game::GameAddr FreeCameraHookEntry(FreeCameraHookKind kind);

// Reads through the game's own instruction operands, so that a module that
// moved the variables (VC:MP) is followed. 0 / null when unreadable.
uint32_t ReadOperandValue(uint32_t operandAddress);
CPed* PlayersZeroPed();
bool ReadCameraOrientation(float& out);

// The game's focus-player index is 0 (false when it cannot be read).
bool FocusIsPlayerZero();

}  // namespace camera
