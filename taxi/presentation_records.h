#pragma once
// What the cab's presentation and the entry hooks keep between frames; part
// of the taxi's state record.
#include <cstdint>
#include <string>

namespace taxi {

// The ped the taxi seats at the cab's wheel. The cab drives with its driver
// seat empty so that the game never takes it over; this ped only looks the
// part and is glued to the seat every frame.
struct CosmeticDriver {
  uint32_t ped = 0;     // game address; 0 for none
  int32_t handle = -1;  // its ped pool handle
  uint32_t cab = 0;     // the vehicle it sits in
  uint64_t nextAttemptTick = 0;
  uint64_t lastGlueTick = 0;  // 0 until first seated
  bool seatedLogged = false;
};

// The cab's wheels since the last answer. The previous heading and its flag
// survive a reset: the curvature needs two frames in a row.
struct TaxiWheelStats {
  int32_t frames = 0;
  int32_t airFrames = 0;
  int32_t skidWheelFrames = 0;
  int32_t fixedWheelFrames = 0;
  float curvatureMin = 1e9f;
  float curvatureMax = -1e9f;
  float suspensionMin = 9.0f;
  float suspensionMax = -9.0f;
  float crabMax = 0.0f;  // rad
  float previousHeading = 0.0f;
  bool headingKnown = false;
};

// The render-time steering: the figures since the last answer and what is
// kept for the run.
struct TaxiSteering {
  bool gathered = false;
  float largestSteer = 0.0f;  // rad, |written|
  float largestWheel = 0.0f;  // rad, |rendered|
  float smoothed = 0.0f;
  float previousHeading = 0.0f;
  uint32_t previousVehicle = 0;
  float lastWritten = 0.0f;
  uint64_t lastLogTick = 0;
  int32_t logCount = 0;
  bool noAnimationAddLogged = false;
};

// What the entry redirect and the radar diagnostic keep between calls.
struct TaxiEntryState {
  uint64_t lastPickedOtherLogTick = 0;
  bool pickedOtherLogged = false;
  uint64_t lastBlipAttemptTick = 0;
  bool blipAttempted = false;
  std::string lastBlipText;
  int32_t blipLines = 0;
};

}  // namespace taxi
