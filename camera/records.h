#pragma once
// The plain records of the free camera: its install and engagement state, the
// idle diagnostic's window and the vehicle orbit. Kept apart from state.h so
// that the state never includes a header whose code reads the state.
#include <cstdint>

#include "game/game_addr.h"

namespace camera {

constexpr int kFreeCameraHookCount = 6;

// Who a replaced call serves: the stock callee's answer (Off, OtherPed,
// AimingOrFiring) or the free camera's (Engaged).
enum class FreeCameraEngagement : uint8_t { Off = 0, OtherPed = 1, AimingOrFiring = 2, Engaged = 3 };

struct FreeCameraState {
  bool settingsRead = false;
  bool on = true;  // [Controls] FreeCamera
  bool installed = false;
  bool unavailable = false;  // final: refused or failed, never tried again
  bool disengaged = false;   // final: a re-check found rewritten code
  bool allVerifiedLogged = false;
  bool operandsAgree = false;
  bool operandVerdictLogged = false;
  uint32_t cameraShift = 0;
  uint32_t playersShift = 0;
  game::GameAddr hookTargets[kFreeCameraHookCount] = {};
  uint32_t frameCounter = 0;
  uint64_t installTime = 0;
  uint64_t vcmpFirstSeen = 0;
  uint64_t nextStatsTime = 0;
  uint32_t engagedCount = 0;
  uint32_t aimingCount = 0;
  uint32_t otherPedCount = 0;
  uint32_t suppressedCount = 0;
  uint32_t snapCount = 0;
  uint32_t lastLoggedEngaged = 0;
  uint32_t lastLoggedAiming = 0;
  uint32_t lastLoggedOtherPed = 0;
  bool vehicleSettingsRead = false;
  bool vehicleOn = true;  // [Controls] FreeCameraVehicle
  bool vehicleInstalled = false;
  bool vehicleUnavailable = false;
  game::GameAddr vehicleHookTarget = 0;
};

// One window of the idle diagnostic: how far the camera and the player
// turned while he stood still.
struct FreeCameraIdleWindow {
  bool active = false;
  float lastPedHeading = 0;
  float lastCameraOrientation = 0;
  double cameraTurn = 0;
  double pedTurn = 0;
  double largestPedTurn = 0;
  uint64_t windowStart = 0;
  uint64_t nextReportTime = 0;
  uint32_t reports = 0;
  uintptr_t ped = 0;
  float lastPosition[3] = {};
  uint32_t restarts = 0;
};

struct Vec3f {
  float x = 0, y = 0, z = 0;
};

// The mouse orbit round the player's car.
struct VehicleCameraOrbit {
  bool restorePending = false;
  uintptr_t camera = 0;
  uintptr_t vehicle = 0;
  float yaw = 0;
  float pitch = 0;
  Vec3f savedSource;
  Vec3f writtenSource;
  uint64_t lastMouseTime = 0;
  uint64_t lastFrameTime = 0;
  uint32_t stringCameraFrames = 0;
  uint32_t orbitCount = 0;
  uint32_t lastLoggedOrbitCount = 0;
};

}  // namespace camera
