#pragma once
// The game round the free camera on the synthetic 1.0 EN image: stand-ins of
// every game function the free camera calls, the game's calls through the
// six rewritten sites and the string-camera call, and a scene in which the
// player stands while the mouse turns the camera.
#include <cstdint>
#include <vector>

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

// The game's call at hook site `index` (0 to 5) through whatever that site
// calls now: the stock callee with the game's arguments, or the free camera's
// stand-in entry, which takes what the game holds in its registers as
// arguments (the mouse-camera sites get camera and ped).
void CallRunAroundSite(CPed* ped, void* pad);
bool CallCanStrafeSite(int index, CPed* ped);
bool CallMouseCamSite(int index, void* camera, CPed* ped);

// The game's camera data where the game's own operands point (stock or
// moved by VC:MP).
uintptr_t OperandTarget(uint32_t operandAddress);
float CameraOrientation();
void SetCameraOrientation(float radians);

// A player standing on foot under the mouse camera, which turns at
// turnRadiansPerSecond. Each step runs the game's player control through site
// 1 and the follow camera's heading code through site 2, which turns the
// player to the camera when it answers true.
class FreeCameraScene {
 public:
  FreeCameraScene(SyntheticGame& game, CPed* player, float turnRadiansPerSecond);
  void Step(double seconds);
  CPed* player() const { return player_; }
  void* pad() const { return pad_; }
  uint32_t turnsToCamera = 0;

 private:
  CPed* player_;
  void* pad_;
  float turn_;
};

}  // namespace sim
