/*
 * Computes a speed cap for the cab from the agents near its route. ScanRouteObstacles places each
 * agent against the cab along the polyline and tries three tests in order: in the lane ahead,
 * straight in front of the nose, and crossing the lane within 4 s in 0.1 s steps. The first test
 * that matches hands the agent to ObstacleSpeedCap, which keeps only the lowest cap with that
 * agent's details. RelateEntityToRoute reuses the scan on a single agent.
 */
#include "taxi/route_scan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "taxi/route_geometry.h"

namespace taxi {

using core::Dot;
using core::Length;
namespace {

constexpr float kCabHalfLength = 2.5f;
constexpr float kPredictionSeconds = 4.0f;

// The route's extent on the ground.
struct Extent {
  float minX, minY, maxX, maxY;
};

// Reads route[0], so it needs a non-empty route; ScanRouteObstacles calls it only after checking
// for two points.
Extent ExtentOf(std::span<const Vec3> route) {
  Extent e{route[0].x, route[0].y, route[0].x, route[0].y};
  for (const Vec3& p : route) {
    e.minX = std::min(e.minX, p.x);
    e.minY = std::min(e.minY, p.y);
    e.maxX = std::max(e.maxX, p.x);
    e.maxY = std::max(e.maxY, p.y);
  }
  return e;
}

// Whether the straight path from `from` over `move` can come within reach of
// a route of that extent at all; when it cannot, no point along it is worth
// projecting.
bool MayComeWithinReach(const Extent& route, Vec2 from, Vec2 move, float reach) {
  // A box overlap test: the path's box against the route's box grown by reach. False means the
  // path cannot come close; true does not mean it will.
  const Vec2 to{from.x + move.x, from.y + move.y};
  return std::min(from.x, to.x) <= route.maxX + reach && std::max(from.x, to.x) >= route.minX - reach &&
         std::min(from.y, to.y) <= route.maxY + reach && std::max(from.y, to.y) >= route.minY - reach;
}

}  // namespace

void ObstacleSpeedCap(RouteScanResult& result, const TaxiAgent& agent, float gapAlong, float speedAlong,
                      bool predicted) {
  // The bumper-to-bumper gap: the centre gap less both half lengths.
  const float g = gapAlong - kCabHalfLength - agent.halfLength;
  float s = 0.0f;
  float cap = 0.0f;
  if (agent.ped) {
    s = std::max(g - 3.0f, 0.0f);
    // v^2 = u^2 + 2as with a = 3.5 m/s^2 over the room left after a 3 m margin.
    cap = std::sqrt(speedAlong * speedAlong + 7.0f * s);
  } else {
    s = std::max(g - 5.0f, 0.0f);
    // A car braking hard will be standing by the time the cab gets there.
    const float w = agent.braking > 3.0f ? 0.0f : std::max(speedAlong, 0.0f);
    const float room = std::max(w * w / 12.0f + (g - 5.0f), 0.0f);
    // Solves 1.5 v + v^2 / 7 = room for v, giving sqrt(7 room + 5.25^2) - 5.25; room includes the
    // car's own stopping distance w^2 / 12. E.g. room 10 gives sqrt(97.5625) - 5.25, about 4.63
    // m/s.
    cap = std::max(std::sqrt(7.0f * room + 27.5625f) - 5.25f, 0.0f);
  }
  // Only a strictly lower cap replaces the kept one, so of equal caps the earlier agent stays, and
  // a NaN cap never replaces.
  if (!(cap < result.cap)) return;
  result.cap = cap;
  result.gap = g;
  result.obstacleSpeed = speedAlong;
  result.ped = agent.ped;
  result.predicted = predicted;
  result.model = agent.model;
  result.agentId = agent.agentId;
  // Only an observed, not predicted, agent moving under 0.5 m/s with at most 1 m of room counts as
  // standing.
  result.stationary = !predicted && Length(agent.velocity) < 0.5f && s <= 1.0f;
}

RouteScanResult ScanRouteObstacles(std::span<const Vec3> route, Vec3 position, float speed,
                                   std::span<const TaxiAgent> agents, float forwardX, float forwardY) {
  RouteScanResult result;
  if (route.size() < 2) return result;
  const float cabAlong = NearestPointOnPolyline(route, {position.x, position.y}).along;
  const float v = std::max(speed, 0.0f);
  // The look-ahead grows with stopping distance: at 10 m/s it is 100 / 7 + 20, about 34 m, and it
  // reaches 100 m at about 23.7 m/s.
  const float look = std::min(v * v / 7.0f + 20.0f, 100.0f);
  const Vec2 f{forwardX, forwardY};
  const bool headingTest = forwardX != 0.0f || forwardY != 0.0f;
  const Extent extent = ExtentOf(route);

  for (const TaxiAgent& agent : agents) {
    // The negated test also drops an agent whose height is NaN.
    if (!(std::fabs(agent.position.z - position.z) <= 4.0f)) continue;
    const PolylineNearest n = NearestPointOnPolyline(route, {agent.position.x, agent.position.y});
    const float rel = n.along - cabAlong;
    const float reach = agent.halfWidth + 1.5f;

    if (rel > 0.0f && n.distance < 6.0f && (result.nearestAhead < 0.0f || rel < result.nearestAhead)) {
      result.nearestModel = agent.model;
      result.nearestAhead = rel;
      result.nearestLateral = n.distance;
    }

    if (rel >= 2.5f && rel <= look && n.distance <= reach) {
      ObstacleSpeedCap(result, agent, rel, std::max(Dot(n.direction, agent.velocity), 0.0f), false);
      continue;
    }

    // Right in front of the nose, where the route may bend away from the cab.
    if (headingTest) {
      const Vec2 r{agent.position.x - position.x, agent.position.y - position.y};
      const float ahead = Dot(r, f);
      if (ahead >= 2.5f && ahead <= agent.halfLength + 8.0f && std::fabs(r.x * f.y - r.y * f.x) <= reach) {
        ObstacleSpeedCap(result, agent, ahead, std::max(Dot(f, agent.velocity), 0.0f), false);
        continue;
      }
    }

    const float agentSpeed = Length(agent.velocity);
    // An agent level with or behind the cab inside the corridor is skipped, since the crossing
    // test would only find it where it already stands.
    if (rel < 2.5f && n.distance <= reach) continue;
    if (!agent.ped && rel < agent.halfLength + kCabHalfLength && agentSpeed > 1.0f &&
        Dot(n.direction, agent.velocity) >= 0.7f * agentSpeed)
      continue;  // alongside and going the cab's way
    if (!(agentSpeed > 1.0f)) continue;
    const Vec2 path{kPredictionSeconds * agent.velocity.x, kPredictionSeconds * agent.velocity.y};
    if (!MayComeWithinReach(extent, {agent.position.x, agent.position.y}, path, reach)) continue;
    // Forty 0.1 s steps cover the 4 s prediction.
    for (int32_t k = 1; k <= 40; ++k) {
      const float t = 0.1f * static_cast<float>(k);
      const Vec2 q{agent.position.x + t * agent.velocity.x, agent.position.y + t * agent.velocity.y};
      const PolylineNearest m = NearestPointOnPolyline(route, q);
      const float rel2 = m.along - cabAlong;
      // It enters the lane ahead of the cab at a point the cab has not yet
      // passed by then, and near enough that the cab will be close to it.
      if (rel2 >= 2.5f && rel2 <= look && m.distance <= reach &&
          t * v <= rel2 + kCabHalfLength + agent.halfLength + 3.0f &&
          std::max(v, 2.0f) * t + kCabHalfLength + agent.halfLength + 3.0f + 5.0f >= rel2) {
        ObstacleSpeedCap(result, agent, rel2, 0.0f, true);
        break;
      }
    }
  }
  result.limited = result.cap < 1e8f;
  return result;
}

RouteRelation RelateEntityToRoute(std::span<const Vec3> route, Vec3 position, float speed, const TaxiAgent& agent,
                                  float forwardX, float forwardY) {
  RouteRelation r;
  if (route.size() < 2) return r;
  const PolylineProjection cab = ProjectOntoPolyline(route, {position.x, position.y});
  const PolylineProjection other = ProjectOntoPolyline(route, {agent.position.x, agent.position.y});
  r.ahead = other.along - cab.along;
  r.lateral = other.lateral;
  r.heightDifference = agent.position.z - position.z;
  r.inCorridor = std::fabs(r.lateral) <= agent.halfWidth + 1.5f;
  // Scanning this agent alone gives the cap it would cause by itself, whatever other agents do.
  const RouteScanResult alone = ScanRouteObstacles(route, position, speed, std::span(&agent, 1), forwardX, forwardY);
  r.cap = alone.cap;
  r.limited = alone.limited;
  r.predicted = alone.predicted;
  return r;
}

}  // namespace taxi
