#pragma once
// The game round the free camera on the synthetic 1.0 EN image: stand-ins of
// every game function the free camera calls and the camera data its operands
// point at. (The scenes the unit tests drive through the rewritten sites are
// tests/support/doubles/camera_scene.h; the simulator's are the scenario's.)
#include <cstdint>
#include <vector>

#include "game/camera.h"
#include "game/entity.h"
#include "sim/synthetic_game.h"

namespace sim {

// The game functions the free camera calls, 1.0 EN addresses with their
// names, for the DLL host's image.
struct NamedGameFunction {
  uint32_t address;
  const char* name;
};
std::vector<NamedGameFunction> FreeCameraGameFunctions();

// Registers a stand-in at each game function the free camera calls unless
// one is there: the stock answers of a player who is nowhere (no player, no
// pad, nothing pressed, nothing allowed) and callees that do nothing.
void StandInForCameraFunctions(SyntheticGame& game);

// The game's camera data where the game's own operands point (stock or
// moved by VC:MP).
uintptr_t OperandTarget(uint32_t operandAddress);
float CameraOrientation();
void SetCameraOrientation(float radians);

}  // namespace sim
