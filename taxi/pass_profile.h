#pragma once
// The sideways move of a pass and the checks that a pass can be driven.
//
// A move is a minimum-jerk quintic over distance: it starts with a given
// offset, slope and curvature and ends at the target with neither, so the
// cab's lateral acceleration is smooth at both ends. Before and while a pass
// is driven it is simulated against the blocker (EvaluatePassPlan) and
// against everything else near the route (CheckLaneChangeClearance).
//
// PassOffsetAt allocates nothing: the steering asks it every frame. A
// PassPlanResult handed in again keeps its sample storage.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "taxi/taxi_records.h"
#include "taxi/taxi_vec.h"

namespace taxi {

// A length below 0.1 m is planned as 0.1 m.
PassLaneProfile PlanMinimumJerkProfile(float startOffset, float startSlope, float startCurvature, float targetOffset,
                                       float length);

// The offset the pass puts the cab at, `ahead` metres further on: along the
// profile while moving out, back or returning from an abort; the target while
// beside or holding after an abort; 0 otherwise.
float PassOffsetAt(const TaxiPassState& pass, float ahead);

// The speed at which the move's sharpest bend reaches 3 m/s^2 sideways;
// 1e9 for a move with no bend to speak of.
float PassProfileSpeedLimit(const PassLaneProfile& profile);

// The vehicle, or queue taken as one vehicle, that a pass goes round.
struct PassBlocker {
  float centre = 0.0f;      // m along the route, relative to the cab
  float lateral = 0.0f;     // m, positive left
  float speed = 0.0f;       // m/s along the route
  float halfLength = 0.0f;
  float halfWidth = 0.0f;
};

// Simulates a pass from phase kPassOut or kPassBeside in steps of 0.05 s, at
// most 800 of them: ok with the reason "ok", or one of "blocker too close",
// "blocker too fast", "pass too long".
void EvaluatePassPlan(int32_t phase, const PassLaneProfile& profile, float progress, float targetOffset, float speed,
                      float wantedSpeed, const PassBlocker& blocker, float besideTime, float margin,
                      PassPlanResult& result);

// Metres ahead of the cab that the pass occupies.
float PassPlanNeededDistance(const PassPlanResult& plan);

// Whether the traffic and people near the route leave room for the plan:
// empty when they do, else "blocker behind too close", "merge busy", "target
// lane busy", "target lane busy behind" or "ped". Vehicles in the queue are
// looked at only with checkQueued, and then only behind the cab.
std::string_view CheckLaneChangeClearance(std::span<const Vec3> route, float cabAlong, const PassPlanResult& plan,
                                          std::span<const TaxiAgent> agents, std::span<const int32_t> queue,
                                          float cabZ, float targetOffset, bool checkQueued);

// The shifted path of a plan for the road test, one point per 4 m of plan
// distance plus the plan's last sample, and the route points it was shifted
// from.
void BuildOffsetPath(std::span<const Vec3> route, float cabAlong, const PassPlanResult& plan, std::vector<Vec3>& path,
                     std::vector<Vec3>& base);

}  // namespace taxi
