#pragma once
// The widescreen correction (1.0 EN): a Hor+ view and a 4:3 HUD on wider
// screens. The game's HUD operands, FOV operands, aspect calls and SetFOV
// are rewritten once to read values computed here; the game then calls the
// replacements from its own rendering code.
#include <cstdint>

#include "core/frame_context.h"
#include "game/game_addr.h"

namespace display {

// Once per game-process frame: reads the [Display] keys once, installs, and
// every 120th frame re-checks the sites and logs the summary.
void ApplyWidescreenSettings(const core::FrameContext& frame);

// The install; nothing when installed or refused before.
void InstallWidescreen(uint64_t nowMs);

// Every 120th frame: a rewritten site disengages the correction for good.
void VerifyWidescreenWithVcmp(uint64_t nowMs);

float GetScreenAspect();
// Writes the HUD x-scale the HUD operands read.
void ComputeHudScaleX();
// What the rewritten aspect calls return.
float ComputeAspectRatio();
// What the rewritten SetFOV does.
void SetFovHook(float fov);
float CorrectFovForAspect(float fov);
// The summary line, when the screen or the state changed since the last one.
void LogWidescreenSummary();
// Whether the correction is active now.
bool WidescreenActive();

// Where the rewritten game code goes: the entries with the game's register
// contract (host stand-ins on the host).
game::GameAddr ComputeAspectRatioEntryAddress();
game::GameAddr SetFovEntryAddress();

}  // namespace display
