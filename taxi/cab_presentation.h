#pragma once
// How the cab looks while the plug-in drives it: the cosmetic driver at the
// wheel, the front wheels and the driver's arms turned to match the cab's
// real turning, and the wheel and steering figures the answers report.
#include <cstdint>
#include <string>
#include <string_view>

#include "taxi/taxi_vec.h"

struct CPed;
struct CVehicle;

namespace taxi {

// The ped the taxi seats at the cab's wheel. The cab drives with its driver
// seat empty so that the game never takes it over; this ped only looks the
// part and is glued to the seat every frame.
struct CosmeticDriver {
  uint32_t ped = 0;      // game address; 0 for none
  int32_t handle = -1;   // its ped pool handle
  uint32_t cab = 0;      // the vehicle it sits in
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

// Keeps the cosmetic driver seated in a fresh cab near the player.
void UpdateCosmeticDriver();
// Removes the cosmetic driver, saying why.
void RemoveCosmeticDriver(std::string_view reason);
// The record's handle resolves in the ped pool to the record's ped.
bool IsCosmeticDriverValid();
// A live vehicle of the game's vehicle pool with the cab's model.
bool IsLiveCab(const void* vehicle);
// Glues the cosmetic driver to the driver seat of its cab. At render time
// the glue is skipped for a driver whose frame the bounce has already saved
// this frame: its restore would put the older placement back.
void SeatCosmeticDriver(CVehicle* cab, bool atRenderTime = false);
bool IsFiniteVector(Vec3 v);
// Turns the cab's front wheels and the driver's arms to the cab's turning.
void WriteTaxiSteering(CVehicle* vehicle);
// Counts the cab's wheel states for the answer; forward in m/s.
void CountTaxiWheelStates(CVehicle* cab, float forward);

// The steering angle toward which the wheels are turned, rad: the geometric
// angle of a 2.8 m wheelbase at the yaw rate (rad/s) and forward speed
// (m/s), times 2.2, within +-0.61; straight at 0.8 m/s and below.
struct SteerTarget {
  float geometric = 0.0f;
  float target = 0.0f;
};
SteerTarget TaxiSteerTarget(float yawRate, float forward);

// The wheel and steering figures gathered since the last answer, formatted
// for the answer's tail; gathering starts again.
std::string TakeTaxiAnswerTail();

}  // namespace taxi
