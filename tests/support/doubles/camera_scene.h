#pragma once
// The game's calls through the free camera's six rewritten sites and the
// string-camera call, and two scenes the unit tests and benchmarks drive
// through them: the player standing while the mouse turns the camera, and
// the player driving a circle under the string camera.
#include <cstdint>

#include "game/camera.h"
#include "game/entity.h"
#include "sim/camera_game.h"
#include "sim/synthetic_game.h"

namespace sim {

// The game's call at hook site `index` (0 to 5) through whatever that site
// calls now: the stock callee with the game's arguments, or the free camera's
// stand-in entry, which takes what the game holds in its registers as
// arguments (the mouse-camera sites get camera and ped).
void CallRunAroundSite(CPed* ped, void* pad);
bool CallCanStrafeSite(int index, CPed* ped);
bool CallMouseCamSite(int index, void* camera, CPed* ped);

// The local player (whom FindPlayerPed and CWorld::Players already name, with
// pad 0) standing on foot under the mouse camera, which turns at
// turnRadiansPerSecond. Each step runs the game's player control through site
// 1 and the follow camera's heading code through site 2, which turns the
// player to the camera when it answers true.
class FreeCameraScene {
 public:
  FreeCameraScene(SyntheticGame& game, CPed* player, void* pad, float turnRadiansPerSecond);
  void Step(double seconds);
  CPed* player() const { return player_; }
  void* pad() const { return pad_; }
  uint32_t turnsToCamera = 0;

 private:
  CPed* player_;
  void* pad_;
  float turn_;
};

// The game's string camera on the synthetic image: it places the camera 6
// behind and 2 above its target vehicle, looking at the vehicle, at FOV 70.
void PlaceCameraBehindVehicle(CCam* camera);

// The game's camera call of the string camera (the rewritten call at
// 0x483B79), through whatever that site calls now.
void CallStringCameraSite(CCam* camera, const void* target, float a, float b, float c);

// The game's line of sight in a world that holds one wall: the plane
// x = wallX (none while wallX is not finite). Answers the crossing of the
// segment with the plane, and records its arguments.
struct LineOfSightWorld {
  float wallX = __builtin_inff();
  int calls = 0;
  uint32_t lastArguments[12] = {};  // the last call's: start, end, collision point, entity, then the eight flags
};
void RegisterLineOfSight(SyntheticGame& game, LineOfSightWorld& world);

// The local player (whom FindPlayerPed and CWorld::Players already name, with
// pad 0) in the car (one of the scene's
// own when none is given), which drives a circle at speed 0.3 (units per 1/50 s) while the mouse moves
// right for the first 3 s; the game's camera runs its string camera through
// the rewritten call every step.
class InCarScene {
 public:
  InCarScene(SyntheticGame& game, CPed* player, CVehicle* car = nullptr);
  void Step(double seconds);
  CCam* camera() const { return camera_; }
  LineOfSightWorld world;

 private:
  CVehicle* car_;
  CCam* camera_;
  double elapsed_ = 0;
  float heading_ = 0;
};

}  // namespace sim
