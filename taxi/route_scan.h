#pragma once
// How fast the cab may still go and stop in time for what is in its lane or
// about to enter it. The drive scans the route it follows and, while a pass
// shifts it sideways, the shifted path it actually drives.
#include <span>

#include "taxi/taxi_records.h"
#include "taxi/taxi_vec.h"

namespace taxi {

// The worst obstacle along the polyline within min(v^2 / 7 + 20, 100) m of the
// cab, among agents within 4 m of its height: what stands in the lane, what
// stands straight ahead of the cab's nose, and what will cross the lane in the
// next 4 s. A forward of (0, 0) leaves out the straight-ahead test. With fewer
// than 2 points nothing is found.
RouteScanResult ScanRouteObstacles(std::span<const Vec3> route, Vec3 position, float speed,
                                   std::span<const TaxiAgent> agents, float forwardX, float forwardY);

// Lowers the result to the speed that still stops for this agent, gapAlong
// metres ahead centre to centre and moving speedAlong the route: 3 m short of
// a ped, 5 m short of a vehicle after a 1.5 s reaction, counting the
// vehicle's own stopping room unless it is braking hard.
void ObstacleSpeedCap(RouteScanResult& result, const TaxiAgent& agent, float gapAlong, float speedAlong,
                      bool predicted);

// Where the agent stands from the cab's route: how far ahead of the cab, how
// far to the side, and what the route scan would make of it alone. With
// fewer than 2 points the defaults.
RouteRelation RelateEntityToRoute(std::span<const Vec3> route, Vec3 position, float speed, const TaxiAgent& agent,
                                  float forwardX, float forwardY);

}  // namespace taxi
