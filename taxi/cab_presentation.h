#pragma once
// How the cab looks while the plug-in drives it: the cosmetic driver at the
// wheel, the front wheels and the driver's arms turned to match the cab's
// real turning, and the wheel and steering figures the answers report.
#include <cstdint>
#include <string>
#include <string_view>

#include "taxi/presentation_records.h"
#include "taxi/taxi_vec.h"

struct CPed;
struct CVehicle;

namespace taxi {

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
