#pragma once
// A city car's rails: the lane it drives on the game's car-path links, the
// curve the game's autopilot follows from its current lane to its next, and
// keeping the curve's timing right when the next lane changes.
#include <cstdint>

#include "city/records.h"
#include "city/road_graph.h"
#include "game/entity.h"
#include "game/rw_types.h"

namespace city {

// Where a lane of a link lies for a car driving it in direction s (+1 or
// -1): the lane centre on the link's line and the driving direction.
struct LanePoint {
  float x = 0.0f, y = 0.0f;
  float directionX = 0.0f, directionY = 0.0f;
};
LanePoint LanePointOf(const CarPathLinkInfo& link, int32_t direction, int32_t lane);

// The car's lanes and links as its autopilot holds them.
struct CarLaneState {
  int32_t currentLane = 0, nextLane = 0;
  int32_t lanesCurrent = 0, lanesNext = 0;  // on the car's side of each link
  int32_t currentDirection = 0, nextDirection = 0;
  CarPathLinkInfo currentLink, nextLink;
  bool valid = false;
};
CarLaneState ReadCarLaneState(const CVehicle* car);

// The lane points of the car's current and next link; false unless both
// directions are +1 or -1, both lanes 0..3 and both links valid.
bool LaneEndPoints(const CVehicle* car, LanePoint& start, LanePoint& end);

// The curve from the current lane point to the next one (z 0) and the time
// the autopilot spends on it.
struct RailDescriptor {
  game::RwV3d start{}, end{}, startDirection{}, endDirection{};
  int32_t curveTime = 0;  // ms
  bool valid = false;
};
RailDescriptor BuildRailCurve(const CVehicle* car);

// The point and speed of the curve at fraction t; false when either is not
// finite or the speed is zero.
bool CurvePointAt(const RailDescriptor& rail, float t, game::RwV3d& point, game::RwV3d& speed);

// How far along its curve the car is by the game's timer (not clamped);
// 1 for a curve of no time.
float CurveProgress(const CVehicle* car);

// The curve's time set anew for the car's lanes, keeping its place along
// the curve; false (nothing changed) without verified rail functions or a
// valid curve.
bool RetimeCurve(CVehicle* car);

// When the car's next route node is a dead end and it is early enough in
// its curve, turns it onto another way on at its current node (straight on
// first, then right, then left) and retimes its curve; counts the dead end
// either way.
void AvoidDeadEnd(int32_t slotIndex, CVehicle* car);

// Puts a stranded car back on the lane of its links that it stands on:
// the game joins it with the road system, then the lane whose curve passes
// nearest the car wins when the car faces along it and stands close enough
// (0.8 m on screen, 3 m off it); otherwise a miss, both lanes 0.
void ReRailCityCar(int32_t slotIndex, CitySlot& slot, CVehicle* car);

// The next lane changed and the curve retimed; the old lane put back when
// the retime fails.
bool SetNextLane(CVehicle* car, int32_t lane);

}  // namespace city
