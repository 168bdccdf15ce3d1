#pragma once
// The small geometry of the city cars that several city pieces share: a
// vehicle's forward axis on the ground, where one vehicle stands relative to
// another, the follow-speed cap and the lane in front of a car.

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

}  // namespace city
