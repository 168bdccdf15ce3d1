/*
 * Measures positions along a route polyline on the horizontal plane. FindUsableSpan picks the
 * first and last segments that carry a direction, and WalkClosest scans the segments between them
 * for the closest point. The two projections share that walk and differ only in whether the end
 * segments extend and what they keep of each closer match. PointAlongRoute walks the same span
 * forward to a distance, and FindRoutePoint picks a lateral offset window.
 */
#include "taxi/route_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>


namespace taxi {
namespace {

constexpr float kShortestSegment = 0.001f;

float SegmentLength(const Vec3& a, const Vec3& b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

// The first and last segments that carry a direction, as indices of their
// start points; -1 when there is none. A route that repeats its first or last
// point still reaches beyond its ends this way, instead of piling everything
// behind the cab onto along 0.
struct UsableSpan {
  std::ptrdiff_t first = -1;
  std::ptrdiff_t last = -1;
};

UsableSpan FindUsableSpan(std::span<const Vec3> p) {
  UsableSpan span;
  // Signed, so an empty span gives -1 segments and the loop never runs instead of wrapping.
  const std::ptrdiff_t segments = static_cast<std::ptrdiff_t>(p.size()) - 1;
  for (std::ptrdiff_t i = 0; i < segments; ++i)
    if (SegmentLength(p[i], p[i + 1]) > kShortestSegment) {
      span.first = i;
      break;
    }
  if (span.first < 0) return span;
  // Searching back only down to first keeps last from being before first, and because first
  // qualifies, this search always finds one.
  for (std::ptrdiff_t i = segments - 1; i >= span.first; --i)
    if (SegmentLength(p[i], p[i + 1]) > kShortestSegment) {
      span.last = i;
      break;
    }
  return span;
}

// The walk both projections share; extend decides whether the end segments
// reach on beyond the route's ends.
template <typename Visit>
void WalkClosest(std::span<const Vec3> p, Vec2 point, bool extend, Visit&& visit) {
  if (p.size() < 2) return;
  const UsableSpan usable = FindUsableSpan(p);
  if (usable.first < 0) return;
  float best = std::numeric_limits<float>::infinity();
  float cumulative = 0.0f;
  for (std::ptrdiff_t i = usable.first; i <= usable.last; ++i) {
    const Vec3& a = p[i];
    const Vec3& b = p[i + 1];
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length2 = dx * dx + dy * dy;
    const float length = std::sqrt(length2);
    // A skipped segment adds nothing to cumulative, so along counts only usable segment lengths.
    if (!(length > kShortestSegment)) continue;  // also skips a segment with a non-finite point
    float t = ((point.x - a.x) * dx + (point.y - a.y) * dy) / length2;
    // Leaving t unclamped on the extended end segments is what lets along go negative or past the
    // total; e.g. t = -0.5 on a 10 m first segment gives along -5.
    if (t < 0.0f && !(extend && i == usable.first)) t = 0.0f;
    if (t > 1.0f && !(extend && i == usable.last)) t = 1.0f;
    const float cx = a.x + t * dx;
    const float cy = a.y + t * dy;
    const float ex = point.x - cx;
    const float ey = point.y - cy;
    const float distance2 = ex * ex + ey * ey;
    // Strict less-than keeps the earliest of equally close points; visit runs for each new best,
    // so the callback's last write is the closest.
    if (distance2 < best) {
      best = distance2;
      visit(cumulative + t * length, Vec2{dx / length, dy / length}, cx, cy, distance2);
    }
    cumulative += length;
  }
}

}  // namespace

PolylineProjection ProjectOntoPolyline(std::span<const Vec3> polyline, Vec2 point) {
  PolylineProjection r;
  WalkClosest(polyline, point, true, [&](float along, Vec2 d, float cx, float cy, float) {
    r.along = along;
    r.direction = d;
    // Cross product of the unit direction with the offset from the closest point, positive when
    // the point lies left of the route.
    r.lateral = d.x * (point.y - cy) - d.y * (point.x - cx);
  });
  return r;
}

PolylineNearest NearestPointOnPolyline(std::span<const Vec3> polyline, Vec2 point) {
  PolylineNearest r;
  float best = -1.0f;
  WalkClosest(polyline, point, false, [&](float along, Vec2 d, float, float, float distance2) {
    r.along = along;
    r.direction = d;
    best = distance2;
  });
  // best stays -1 when no segment was usable, which keeps the default distance.
  if (best >= 0.0f) r.distance = std::sqrt(best);
  return r;
}

RoutePosition PointAlongRoute(std::span<const Vec3> polyline, float s) {
  RoutePosition r;
  if (polyline.empty()) return r;
  r.point = polyline.back();
  if (polyline.size() < 2) return r;
  const UsableSpan usable = FindUsableSpan(polyline);
  if (usable.first < 0) return r;
  float cumulative = 0.0f;
  for (std::ptrdiff_t i = usable.first; i <= usable.last; ++i) {
    const Vec3& a = polyline[i];
    const Vec3& b = polyline[i + 1];
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > kShortestSegment)) continue;  // also skips a segment with a non-finite point
    // The last usable segment takes every s beyond the end, so along may exceed its length and the
    // point goes on straight while the min holds z at b's height.
    if (cumulative + length >= s || i == usable.last) {
      // A negative s is clamped to 0, giving the first usable segment's start.
      const float along = std::max(s - cumulative, 0.0f);
      const Vec2 d{dx / length, dy / length};
      r.point.x = a.x + along * d.x;
      r.point.y = a.y + along * d.y;
      r.point.z = a.z + std::min(along / length, 1.0f) * (b.z - a.z);
      r.direction = d;
      return r;
    }
    cumulative += length;
  }
  return r;
}

float PolylineLength(std::span<const Vec3> polyline) {
  float total = 0.0f;
  for (std::size_t i = 1; i < polyline.size(); ++i) total += SegmentLength(polyline[i - 1], polyline[i]);
  return total;
}

std::optional<LateralOffsetWindow> FindRoutePoint(std::span<const LateralOffsetWindow> windows, float from,
                                                  float to) {
  for (const LateralOffsetWindow& w : windows)
    if (w.from <= from + 0.5f && w.to >= to && std::fabs(w.offset) >= 2.0f) return w;
  return std::nullopt;
}

}  // namespace taxi
