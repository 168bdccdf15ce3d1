#pragma once
// The cab's steering law: aim at a point a little way along the route,
// shifted sideways by the pass, and turn toward it.
#include <span>

#include "taxi/taxi_records.h"
#include "taxi/taxi_vec.h"

namespace taxi {

// The yaw rate in rad/s (positive turns left) toward the point
// clamp(0.9 v, 3.5, 12) metres along the route from the nearest point, moved
// sideways by the pass offset there. 0 with fewer than 2 points, at 0.5 m/s
// and below, or with the point within 0.5 m; at most min(6 / v, 2.2) either
// way, so the cab never turns harder than about 6 m/s^2 sideways.
float SteerTowardLookAhead(std::span<const Vec3> route, Vec3 position, float forwardX, float forwardY, float speed,
                           const TaxiPassState& pass);

// The angle brought into [-pi, pi]. An angle that is not finite has no such
// value and comes back as NaN, so a bad heading never spins a caller forever.
float WrapAngle(float angle);

}  // namespace taxi
