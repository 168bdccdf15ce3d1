#pragma once
// The city's own corrections to a city car after each stock control step:
// the guarded reverse, re-railing a car that stands off its lane, the
// backward report, following the vehicle ahead through the cruise speed,
// weaving round a standing car, the parked obstacle, holding beside a
// moving cab and leaving the street for a cab that waits behind. With the
// small geometry the other city pieces share.
#include <cstdint>

#include "city/records.h"
#include "game/entity.h"

namespace city {

// A unit direction in the ground plane.
struct PlanarAxis {
  float x = 0.0f;
  float y = 1.0f;
};

// The entity's forward axis in the ground plane, unit length; (0, 1) when
// the axis is shorter than 0.001 or not finite.
PlanarAxis ForwardUnitXY(const CEntity* entity);

// Where one vehicle (the other) stands relative to a reference vehicle:
// how far in front along the reference's heading (or the two headings'
// bisector when they agree), how far to the right, the dot of the two unit
// headings, both speeds and the closing speed.
struct LaneFrame {
  float ahead = 0.0f;
  float lateral = 0.0f;
  float headingDot = 0.0f;
  float referenceSpeed = 0.0f;
  float otherSpeed = 0.0f;
  float closingSpeed = 0.0f;
  bool valid = false;
};
// Headings need not be unit length; a heading shorter than 0.001, or a
// speed that is not finite, gives an invalid frame.
LaneFrame ComputeLaneFrame(float refX, float refY, float refHeadingX, float refHeadingY, float refSpeed, float otherX,
                           float otherY, float otherHeadingX, float otherHeadingY, float otherSpeed);

// The speed (m/s) at which a car may close a gap (m) on a leader driving at
// leaderSpeed (m/s): 0 within the 3 m standstill margin, and held down to
// the leader's pace inside the headway.
float FollowSpeedCap(float gap, float leaderSpeed);

// Whether a vehicle at (ahead, lateral) with the heading dot and the half
// width lies in the lane in front of a car (within 45 m).
bool IsInFollowCorridor(float ahead, float lateral, float headingDot, float halfWidth);

// A car standing in front of a waiting cab should go: it is in physics, off
// screen, has stood 8 s while the cab waited 5 s, and the player is more than
// 5.5 m away.
bool ShouldLeaveStreet(uint64_t stillMs, uint64_t cabWaitingMs, float playerDistanceSq, bool physics, bool onScreen);

// Runs once per control step of a live city car, right after the game's
// stock control step.
void SuperviseCityCar(int32_t slotIndex, CitySlot& slot, CVehicle* car);

}  // namespace city
