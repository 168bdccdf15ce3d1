#pragma once
// VC:MP's vcmp-game.dll as a scenario loads it: a module of the game process
// at VC:MP's preferred base, the same one the simulator makes, so that both
// hosts show the plug-in the same bytes at the same addresses.
#include <cstdint>

namespace dllhost {

class GameImage;

// VC:MP's preferred base, where the scenario's module is made.
constexpr uint32_t kVcmpModuleBase = 0x10000000;
// The image size its header claims: game objects VC:MP keeps lie in it.
constexpr uint32_t kVcmpModuleSize = 0x55D000;

// Maps the module (its PE header claiming VC:MP 0.4.7.1's time stamp and
// image size, and an import table of USER32's three clipboard calls, each
// address table on a page of its own) and lists it as "vcmp-game.dll" in the
// plug-in's folder. On 1.0 EN it also moves the camera and the players into
// the module and points the camera code's two FindPlayerPed calls at the
// module's own FindPlayerPed, as VC:MP does. False when the memory is taken.
bool MapVcmpModule(GameImage& game, bool relocateCamera);

}  // namespace dllhost
