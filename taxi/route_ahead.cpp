/*
 * Finds the cab's distance along the route by projection, then walks on in 2 m steps, moving each
 * route point sideways by the pass offset at that step's distance from the cab.
 */
#include "taxi/route_ahead.h"

#include "taxi/pass_profile.h"
#include "taxi/route_geometry.h"

namespace taxi {

void BuildRouteAhead(std::span<const Vec3> route, Vec3 cab, const TaxiPassState& pass, float length,
                     std::vector<Vec3>& out) {
  out.clear();
  const float along = ProjectOntoPolyline(route, {cab.x, cab.y}).along;
  out.push_back(cab);
  const float total = PolylineLength(route);
  // The 0.001 slack keeps a step that lands exactly on length or on the route's end despite float
  // rounding; e.g. along 96 and total 100 give s = 2 and s = 4 only.
  for (float s = 2.0f; s <= length + 0.001f && along + s <= total + 0.001f; s += 2.0f) {
    const RoutePosition q = PointAlongRoute(route, along + s);
    const float o = PassOffsetAt(pass, s);
    // A positive offset moves left, along the left normal (-d.y, d.x).
    out.push_back({q.point.x - o * q.direction.y, q.point.y + o * q.direction.x, q.point.z});
  }
  if (out.size() < 2) {
    const RoutePosition q = PointAlongRoute(route, total);
    const float o = PassOffsetAt(pass, total - along);
    out.push_back({q.point.x - o * q.direction.y + 2.0f * q.direction.x,
                   q.point.y + o * q.direction.x + 2.0f * q.direction.y, q.point.z});
  }
}

}  // namespace taxi
