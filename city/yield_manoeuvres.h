#pragma once
// What a city car does about a cab behind it when it enters a new car-path
// link, while the autopilot's plan for the link ahead can still change:
// keep the autopilot from moving it into the cab's lane, and, for a car
// yielding to the cab, move a lane away from it or turn off at the junction
// ahead.
#include <cstdint>

#include "city/lane_geometry.h"
#include "city/rails.h"
#include "city/records.h"
#include "game/entity.h"

namespace city {

// Kinds of a planned turn-off.
constexpr int32_t kTurnRight = 2;
constexpr int32_t kTurnLeft = 4;

// Runs in the control step in which the car entered a new link or route
// node. `frame` is the car against its yield cab, given only while a yield
// runs and its cab was found.
void ApplyCabYieldManoeuvre(int32_t slotIndex, CitySlot& slot, CVehicle* car, const LaneFrame* frame);

// Sends the car off its straight route at its current junction, right
// (from its outermost lane) or left (from lane 0); true with the kind when
// the autopilot took the new plan, false with the plan as it was.
bool PlanTurnOff(CVehicle* car, const CarLaneState& lanes, int32_t& kind);

// Whether a sideways shift (m, positive to the right) of at least 0.5 m
// moves a car toward the cab's path, the car standing `lateral` metres to
// the right of it.
bool IsShiftTowardCab(float lateral, float shift);

}  // namespace city
