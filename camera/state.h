#pragma once
// What the free camera keeps for the run: its install and engagement state,
// the idle diagnostic and the vehicle orbit. One record, owned by the plug-in
// object and reached through Camera().
#include "camera/records.h"
#include "core/bound_state.h"
#include "game/entity.h"

namespace camera {

struct CameraState {
  FreeCameraState freeCamera;
  FreeCameraIdleWindow idle;
  VehicleCameraOrbit orbit;
  // The local player's ped as the club finds it; bound by the plug-in (the
  // camera may not reach into the club). Null answers "no player".
  CPed* (*localPlayer)() = nullptr;
};

inline CameraState& Camera() { return core::BoundState<CameraState>::Get(); }

}  // namespace camera
