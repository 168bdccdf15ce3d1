#pragma once
// Everything the drive measures is measured along the route: how far the cab
// has come, how far to the side it stands, where an agent is relative to it.
// These walks work on the horizontal plane; z only rides along where a point
// is produced. Lateral values are positive to the left of the route's
// direction, whose left normal is (-d.y, d.x).
//
// Segments of 0.001 m or less carry no direction and are skipped: they add no
// length to an along, and the first and last of the remaining segments are the
// ones that reach beyond the route's ends. The projections and PointAlongRoute
// allocate nothing; they run many times per agent per frame.
#include <optional>
#include <span>

#include "taxi/taxi_records.h"
#include "taxi/taxi_vec.h"

namespace taxi {

struct PolylineProjection {
  float along = 0.0f;     // may be negative before the start, above the length past the end
  float lateral = 1e9f;   // positive left
  Vec2 direction{0.0f, 1.0f};
};

struct PolylineNearest {
  float along = 0.0f;
  float distance = 1e9f;  // unsigned
  Vec2 direction{0.0f, 1.0f};
};

struct RoutePosition {
  Vec3 point;
  Vec2 direction{0.0f, 1.0f};
};

// The closest point of the polyline with its first and last segments drawn on
// without end; of equally close points the earliest wins. The defaults come
// back with fewer than 2 points or no segment longer than 0.001 m.
PolylineProjection ProjectOntoPolyline(std::span<const Vec3> polyline, Vec2 point);

// The closest point of the polyline itself, ends not extended.
PolylineNearest NearestPointOnPolyline(std::span<const Vec3> polyline, Vec2 point);

// The point s metres along the route. Before the start it is the first point;
// past the end it goes on straight along the last segment at that segment's
// end height. No points: the origin; one point, or no usable segment: the last
// point with direction (0, 1).
RoutePosition PointAlongRoute(std::span<const Vec3> polyline, float s);

// Sum of the horizontal segment lengths; 0 with fewer than 2 points.
float PolylineLength(std::span<const Vec3> polyline);

// The first window, in the step's order, that lets the cab move sideways from
// `from` (half a metre of slack) to `to`; windows of less than 2 m are no lane.
std::optional<LateralOffsetWindow> FindRoutePoint(std::span<const LateralOffsetWindow> windows, float from,
                                                  float to);

}  // namespace taxi
