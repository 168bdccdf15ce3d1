#pragma once
// The city's own reverse: a city car that has stood blocked in front for
// 3 s backs up at most 3.9 m, 5 s and 2 m/s, twice per spell, and only
// while nothing stands or comes into the space behind it. The decision is
// a plain state machine over the slot's ReverseGuard; the rest gathers its
// inputs from the game and carries its verdict out on the car.
#include <cstdint>
#include <string>

#include "city/records.h"
#include "game/entity.h"

namespace city {

// What one control step tells the decision.
struct ReverseInputs {
  uint64_t now = 0;        // game ms
  float speed = 0.0f;      // m/s, 0 when not finite
  float along = 0.0f;      // forward speed in m/s; negative when backing
  float timeStep = 0.0f;   // seconds, 0 to 0.1
  float distance = -1.0f;  // from where the reverse started; -1 while not reversing
  bool allowed = false;
  bool blockedInFront = false;
  bool clearBehind = false;
  bool contact = false;
};

enum ReverseVerdict : int32_t {
  kReverseNothing = 0,
  kReverseStart = 1,
  kReverseStop = 2,
  kReverseAbort = 3,
  kReverseRefused = 4,
};

// One step of the decision; changes the guard as its verdict says.
int32_t ReverseGuardVerdict(ReverseGuard& guard, const ReverseInputs& in);

// The guarded reverse of a live city car, once per control step.
void GuardedReverse(int32_t slotIndex, CitySlot& slot, CVehicle* car);

// Whether something blocks the car in front (a vehicle that has stood 3 s,
// a standing ped, a wall), with its description; the text is left alone
// when nothing does.
bool ClassifyBlockerAhead(const CVehicle* car, std::string& text, bool& isVehicle);
// Whether the space behind the car is clear for a reverse of `reach` metres:
// no vehicle or ped there now or on its way there within 2 s, no wall.
bool ScanBehindCityCar(const CVehicle* car, float reach);

// The geometry, for a point `ahead` metres in front of the car's centre and
// `lateral` to its right, of another thing's half length and half width.
// Anything not finite fails.
bool IsInFrontCorridor(float ahead, float lateral, float otherHalfLength, float otherHalfWidth);
bool IsInReverseCorridor(float ahead, float lateral, float otherHalfLength, float otherHalfWidth, float reach);
// In the reverse corridor now, or within 2 s at its velocity (m/s, along
// the car and to its right) when it moves at 0.2 m/s or more.
bool IsInReversePath(float ahead, float lateral, float velocityAhead, float velocityLateral, float otherHalfLength,
                     float otherHalfWidth, float reach);
// A steep face of the world between from and to metres along the car's
// axis (negative: behind), on three lines across its width at two heights.
bool HitsWallAlongCar(const CVehicle* car, float from, float to);
// Removes the backward part of the car's horizontal speed along its axis.
void DropBackwardVelocity(CVehicle* car);

// Ends a running reverse at once when the car is released to the game; no
// cooldown follows.
void AbortReverseOnRelease(int32_t slotIndex, CitySlot& slot, CVehicle* car);

}  // namespace city
