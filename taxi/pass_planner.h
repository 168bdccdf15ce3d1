#pragma once
// The overtaking planner: whether, where and how the cab goes round a slow
// vehicle, or a short queue of them, that holds it up in its lane.
//
// The cab may leave its lane only inside a lateral offset window of the step,
// or squeeze past a single vehicle within 1.4 m of the lane centre. A pass is
// simulated before it starts and re-checked while it is driven: out, beside,
// back; it can be aborted at any time, back to the lane or, when the blocker
// speeds up beside the cab, by falling back behind it first. The planner only
// moves numbers in TaxiPassState: the offset to drive at, a speed cap and a
// stop flag; the motion decision turns them into speed and steering.
//
// Everything here is plain computation; the one question it cannot answer,
// whether a shifted path is drivable road, comes in as a callable. Planning
// keeps its buffers in a scratch record the caller holds from frame to frame,
// so that a driven frame allocates nothing once they have grown.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "taxi/function_ref.h"
#include "taxi/taxi_records.h"
#include "taxi/taxi_vec.h"

namespace taxi {

enum PassEvent : int32_t {
  kPassEventNone = 0,
  kPassEventStart = 1,
  kPassEventAbort = 2,
  kPassEventDone = 3,
};

// Whether the cab can drive the shifted path; base holds the route points it
// was shifted from, one for one.
using PassPathCheck = FunctionRef<bool(std::span<const Vec3> path, std::span<const Vec3> base)>;

// A vehicle that might join the queue behind the blocker, as seen from the
// route.
struct PassQueueCandidate {
  int32_t agentId = -1;
  float along = 0.0f;
  float halfLength = 0.0f;
  float halfWidth = 0.0f;
  float alongSpeed = 0.0f;
  bool queued = false;
};

struct PassPlannerScratch {
  PassPlanResult plan;
  std::vector<Vec3> path;
  std::vector<Vec3> base;
  std::vector<PassQueueCandidate> candidates;
};

// One frame of the planner; returns the PassEvent of the frame. The route
// scan is of the unshifted route; wantedSpeed is the speed the motion
// decision hands the planner. Sets the pass state's lateral offset, speed
// cap, stop flag and reason.
int32_t PlanTaxiPass(TaxiPassState& pass, std::span<const Vec3> route, std::span<const LateralOffsetWindow> windows,
                     Vec3 position, float forwardX, float forwardY, float speed, float wantedSpeed,
                     std::span<const TaxiAgent> agents, const RouteScanResult& scan, float dt, PassPathCheck pathCheck,
                     PassPlannerScratch& scratch);

// The distance a move of |offset| metres sideways takes at the given speed
// while staying within 3 m/s^2 sideways, kept between shortest and 45 m.
float PassMoveLength(float offset, float speed, float shortest);

// The game's road test of a polyline, and its ground height under a point
// (nothing when it finds no ground there).
using RouteProbeQuery = FunctionRef<RouteProbeResult(std::span<const Vec3> path)>;
using GroundHeightQuery = FunctionRef<std::optional<float>(Vec3 from)>;

// The road test behind a PassPathCheck: the path and base must pair up (two
// points at least), the probe must run the path's whole length on road
// without a hit, and the ground found from 3 m above each path point and its
// base point must be at most 0.8 m apart.
bool IsPassPathDrivable(std::span<const Vec3> path, std::span<const Vec3> base, RouteProbeQuery probe,
                        GroundHeightQuery groundHeight);

// The log line of a pass event from the state the event left; empty for no
// event.
std::string FormatTaxiPassEvent(int32_t event, const TaxiPassState& pass, float speed);

}  // namespace taxi
