#pragma once
// The mouse orbit round the player's car as a plain step: what the camera
// and the car hold this frame and the orbit's record in, the record and the
// camera to write out. The shell reads the game and writes the result.
#include <cstdint>

#include "camera/records.h"

namespace camera {

// What the shell read this frame.
struct OrbitView {
  uintptr_t camera = 0;
  uintptr_t vehicle = 0;
  Vec3f source, front;  // the camera as the game's string camera placed it
  float fov = 70;
  Vec3f vehiclePosition;
  float moveSpeedX = 0, moveSpeedY = 0;  // units per 1/50 s
  float mouseX = 0, mouseY = 0;
  float accelHorizontal = 0, accelVertical = 0;
  bool controlsDisabled = false;  // the pad's DisablePlayerControls is not 0
  uint64_t now = 0;               // ms
};

// The game's line of sight from `from` to `to`: true on a hit, at `hit`.
using LineOfSight = bool (*)(void* context, const Vec3f& from, const Vec3f& to, Vec3f& hit);

struct OrbitResult {
  VehicleCameraOrbit orbit;  // the record after this frame
  bool write = false;        // the camera is to be moved to:
  Vec3f source, front, up;
};

// One frame of the orbit, from the camera and vehicle pair check on: the
// mouse turns the offsets, driving without mouse input swings them back, and
// the camera is placed on the turned direction about the pivot, short of a
// wall. Single precision throughout but for the standard asin, atan2, sin,
// cos and exp.
OrbitResult StepVehicleCameraOrbit(const VehicleCameraOrbit& orbit, const OrbitView& view, LineOfSight lineOfSight,
                                   void* context);

// The orbit forgotten: no camera or vehicle, no offsets, no mouse input.
void ResetOrbit(VehicleCameraOrbit& orbit);

}  // namespace camera
