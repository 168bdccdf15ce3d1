#pragma once
// Game variables the plug-in reads by reference, with their address per
// build. An address the plug-in does not know for a build is 0: the reader
// then treats the variable as absent.
#include <cstdint>

#include "game/game_addr.h"

namespace game {

enum class GameVar : uint8_t {
  TimerUserPause,     // CTimer::m_UserPause (u8)
  TimerCodePause,     // CTimer::m_CodePause (u8)
  PadTempKeyState,    // CPad::TempKeyState
  FrontEndMenuManager,
  Count
};

// The build address of a variable (not rebased), 0 when unknown.
GameAddr VariableAddress(GameVar v, int gameVersion);
// The address in the running process for the running build, 0 when unknown.
uintptr_t ResolveVariable(GameVar v);
// Overrides an address for one build; the synthetic game uses it for the
// variables whose real addresses the plug-in does not ship.
void SetVariableAddress(GameVar v, int gameVersion, GameAddr address);
void ResetVariableAddresses();

}  // namespace game
