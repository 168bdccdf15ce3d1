#pragma once
// The cab's driver for one frame: from the route, the cab's pose and speed,
// the wanted speed and the agents around it, the speed to drive at and the
// yaw rate to turn at.
//
// Around that it keeps the cab slow enough to stop for what is ahead, lets the
// overtaking planner shift the lane, slows down when the cab has drifted off
// its line, yields to vehicles the cab would brush past, and backs off up to
// 5 m when it is stuck face to face with an oncoming car or behind something
// that does not move and the road behind is clear.
//
// The game-facing drive reads the agents and the cab into these records,
// hands in a road test for the planner, and writes the result's speed and
// yaw rate into the cab; it keeps one TaxiMotionScratch from frame to frame.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "taxi/pass_planner.h"
#include "taxi/taxi_records.h"
#include "taxi/taxi_vec.h"

namespace taxi {

enum ReverseEvent : int32_t {
  kReverseEventNone = 0,
  kReverseEventStart = 1,
  kReverseEventStop = 2,
  kReverseEventAbort = 3,
  kReverseEventRefused = 4,
};

// The decision of one frame, made from scratch on every call.
struct TaxiMotionResult {
  float speed = 0.0f;            // m/s to drive at now; negative while reversing
  float yawRate = 0.0f;          // rad/s, positive turns left
  float desiredSpeed = 0.0f;     // m/s the speed is moving toward
  float offLineDistance = 0.0f;  // m between the cab and the line it should drive
  RouteScanResult yieldSnapshot; // what limits the speed
  RouteScanResult routeScan;     // the unshifted route's scan
  bool yield = false;
  int32_t passEvent = kPassEventNone;
  int32_t reverseEvent = kReverseEventNone;
  std::string_view reason;       // of the reverse event
};

struct TaxiMotionScratch {
  PassPlannerScratch planner;
  std::vector<Vec3> ahead;  // the shifted path the cab drives during a pass
};

// One frame of the drive. The pass state keeps the planner's, the
// reversing's and the holding's memory from frame to frame.
TaxiMotionResult DecideTaxiMotion(std::span<const Vec3> route, std::span<const LateralOffsetWindow> windows,
                                  Vec3 position, float forwardX, float forwardY, float speed, float target,
                                  std::span<const TaxiAgent> agents, float dt, TaxiPassState& pass,
                                  PassPathCheck pathCheck, TaxiMotionScratch& scratch);

// The vehicle beside the lane ahead that the cab would brush past.
struct SideBlocker {
  float cap = 1e9f;  // m/s; 1e9 when there is none
  int32_t model = -1;
  int32_t agentId = -1;
  float gap = 0.0f;  // m between the footprints, sideways
};

// Vehicles up to 25 m ahead standing beside the lane, not in it, whose
// footprint comes within 0.9 m of where the cab's will be: squeeze past at
// 9 m/s, or, within 0.1 m, stop 1 m short. The lowest cap wins.
SideBlocker FindBlockerAhead(std::span<const Vec3> route, Vec3 position, std::span<const TaxiAgent> agents);

// Whether the route scan of the result still shows what the cab last backed
// away from, standing: the same oncoming car for a face-off, else the same
// agent (or any ped for a ped) slower than 0.5 m/s.
bool IsSameStoppedBlocker(const TaxiMotionResult& result, const TaxiPassState& pass,
                          std::span<const TaxiAgent> agents);

// Whether nothing stands in the lane within distance metres (plus 3 m and the
// footprints) behind the cab, nor will move into that stretch within time
// seconds.
bool IsClearBehindTaxi(std::span<const Vec3> route, Vec3 position, std::span<const TaxiAgent> agents, float distance,
                       float time);

// Whether nothing stands in the lane within distance metres (plus 3 m and the
// footprints) behind the cab now.
bool IsRouteClearBehind(std::span<const Vec3> route, Vec3 position, std::span<const TaxiAgent> agents,
                        float distance);

}  // namespace taxi
