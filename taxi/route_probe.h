#pragma once
// The road test of a route: the route is sampled every 4 m at most, the
// ground must be known under every sample within 250 m of the player, and
// nothing solid and steep may stand across the lane (three lines 0.85 m apart
// at 0.5 m and 1.2 m above the ground). Surfaces that face up (|normal z| of
// 0.6 or more) and the street furniture of models 240..249 are looked past.
#include <optional>
#include <span>

#include "taxi/function_ref.h"
#include "taxi/pass_planner.h"
#include "taxi/taxi_records.h"
#include "taxi/taxi_vec.h"

struct CPed;

namespace taxi {

using SightQuery = FunctionRef<std::optional<SightHit>(Vec3 from, Vec3 to)>;

// The test over the two questions only the game can answer. Without a
// player position no sample is probed (every one still counts its metres).
RouteProbeResult ProbeRoute(std::span<const Vec3> route, std::optional<Vec2> player, GroundHeightQuery ground,
                            SightQuery sight);

// The test in the game's world, around the player ped (may be null).
RouteProbeResult ProbeTaxiRoute(std::span<const Vec3> route, CPed* player);

}  // namespace taxi
