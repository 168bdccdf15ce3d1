#include "taxi/motion_decision.h"

#include <algorithm>
#include <cmath>

#include "taxi/footprint.h"
#include "taxi/look_ahead_steering.h"
#include "taxi/route_ahead.h"
#include "taxi/route_geometry.h"
#include "taxi/route_scan.h"

namespace taxi {

using core::Dot;
using core::Flat;
using core::Length;
namespace {

constexpr float kCabHalfLength = 2.5f;
constexpr float kCabHalfWidth = 1.0f;
constexpr float kReverseSpeed = -1.5f;   // m/s
constexpr float kReverseDistance = 5.0f; // m
constexpr float kStuckBeforeReverse = 3.0f;  // s
constexpr float kReverseCooldown = 4.0f;     // s
constexpr int32_t kMaxReverses = 2;

bool WithinHeight(const TaxiAgent& a, const Vec3& p) { return std::fabs(a.position.z - p.z) <= 4.0f; }

// The stretch of lane behind the cab that a reverse of `distance` metres
// needs free: from the cab back to distance + 3 m beyond its rear, as wide as
// the cab with room to spare.
bool InZoneBehind(const PolylineProjection& cab, const PolylineProjection& at, const TaxiAgent& a, float distance) {
  const float rel = at.along - cab.along;
  return -(a.halfLength + kCabHalfLength + distance + 3.0f) <= rel && rel <= 0.0f &&
         std::fabs(at.lateral - cab.lateral) <= a.halfWidth + 1.6f;
}

// The obstacle the cab might back away from, and why.
struct ReverseCandidate {
  const TaxiAgent* agent = nullptr;
  bool faceOff = false;
};

ReverseCandidate FindReverseCandidate(const RouteScanResult& scan, const TaxiPassState& s, Vec2 f,
                                      std::span<const TaxiAgent> agents, std::span<const LateralOffsetWindow> windows,
                                      float cabAlong) {
  ReverseCandidate c;
  if (s.state != kPassNone && s.state != kPassWait) return c;
  if (!scan.limited || scan.predicted) return c;
  const TaxiAgent* a = FindAgent(agents, scan.agentId);
  if (a == nullptr) return c;
  const float forwardLength = Length(a->forward);
  c.faceOff = !a->ped && scan.gap < 12.0f &&
              ((forwardLength > 0.1f && Dot(a->forward, f) / forwardLength < -0.7f) || Dot(f, a->velocity) < -0.3f);
  // A vehicle with a driver of the game's stands in a queue that will move
  // again; backing off from it only makes sense where the cab could then go
  // round it.
  const bool standing =
      !c.faceOff && scan.gap < 7.0f && Length(a->velocity) < 0.5f && s.lowTargetTime <= 3.0f &&
      (!a->drivenByAiPed ||
       (!a->ped && FindRoutePoint(windows, cabAlong, cabAlong + scan.gap + 5.0f + 6.0f + 10.0f).has_value()));
  if (c.faceOff || standing) c.agent = a;
  return c;
}

std::string_view ReverseReason(const ReverseCandidate& c) {
  if (c.faceOff) return "face to face with an oncoming car";
  if (c.agent->ped) return "ped standing in the lane";
  if (c.agent->drivenByAiPed) return "stopped traffic (pass lane here)";
  return "stopped vehicle";
}

}  // namespace

SideBlocker FindBlockerAhead(std::span<const Vec3> route, Vec3 position, std::span<const TaxiAgent> agents) {
  SideBlocker best;
  if (route.size() < 2) return best;
  const PolylineProjection cab = ProjectOntoPolyline(route, Flat(position));
  for (const TaxiAgent& a : agents) {
    if (a.ped || !WithinHeight(a, position)) continue;
    const PolylineProjection at = ProjectOntoPolyline(route, Flat(a.position));
    const float rel = at.along - cab.along;
    // Agents inside the lane are the obstacle scan's.
    if (!(rel >= kCabHalfLength - a.halfLength && rel <= 25.0f) ||
        !(std::fabs(at.lateral - cab.lateral) >= a.halfWidth + 1.2f))
      continue;
    // The cab where it will be when level with the agent, as far off the
    // line as it is now.
    const RoutePosition q = PointAlongRoute(route, at.along);
    const Vec2 d = q.direction;
    const Vec2 centre{q.point.x - cab.lateral * d.y, q.point.y + cab.lateral * d.x};
    const bool hasForward = a.forward.x != 0.0f || a.forward.y != 0.0f;
    const float g = FootprintGap(centre, d, kCabHalfWidth, kCabHalfLength, Flat(a.position),
                                 hasForward ? a.forward : d, a.halfWidth, a.halfLength);
    if (!(g < 0.9f)) continue;
    // Touching: stop 1 m short at 3.5 m/s^2; else squeeze past at 9 m/s.
    const float cap = g <= 0.1f ? std::sqrt(7.0f * std::max(rel - kCabHalfLength - a.halfLength - 1.0f, 0.0f)) : 9.0f;
    if (cap < best.cap) best = {cap, a.model, a.agentId, g};
  }
  return best;
}

bool IsSameStoppedBlocker(const TaxiMotionResult& result, const TaxiPassState& pass,
                          std::span<const TaxiAgent> agents) {
  const RouteScanResult& scan = result.routeScan;
  if (!scan.limited || scan.predicted) return false;
  if (pass.reverseKind == 1) return scan.agentId == pass.reverseBlockerId;
  const TaxiAgent* a = FindAgent(agents, scan.agentId);
  if (a == nullptr || !(Length(a->velocity) < 0.5f)) return false;
  if (a->agentId == pass.reverseBlockerId) return true;
  return a->ped && pass.reverseBlockerIsPed;
}

bool IsRouteClearBehind(std::span<const Vec3> route, Vec3 position, std::span<const TaxiAgent> agents,
                        float distance) {
  const PolylineProjection cab = ProjectOntoPolyline(route, Flat(position));
  for (const TaxiAgent& a : agents) {
    if (!WithinHeight(a, position)) continue;
    if (InZoneBehind(cab, ProjectOntoPolyline(route, Flat(a.position)), a, distance)) return false;
  }
  return true;
}

bool IsClearBehindTaxi(std::span<const Vec3> route, Vec3 position, std::span<const TaxiAgent> agents, float distance,
                       float time) {
  if (!IsRouteClearBehind(route, position, agents, distance)) return false;
  const PolylineProjection cab = ProjectOntoPolyline(route, Flat(position));
  for (const TaxiAgent& a : agents) {
    if (!WithinHeight(a, position) || !(Length(a.velocity) >= 0.2f)) continue;
    if (ProjectOntoPolyline(route, Flat(a.position)).along - cab.along > 2.5f) continue;
    for (int32_t k = 1;; ++k) {
      const float t = 0.25f * static_cast<float>(k);
      if (!(t <= time + 0.001f)) break;
      const Vec2 at{a.position.x + t * a.velocity.x, a.position.y + t * a.velocity.y};
      if (InZoneBehind(cab, ProjectOntoPolyline(route, at), a, distance)) return false;
    }
  }
  return true;
}

TaxiMotionResult DecideTaxiMotion(std::span<const Vec3> route, std::span<const LateralOffsetWindow> windows,
                                  Vec3 position, float forwardX, float forwardY, float speed, float target,
                                  std::span<const TaxiAgent> agents, float dt, TaxiPassState& s,
                                  PassPathCheck pathCheck, TaxiMotionScratch& scratch) {
  TaxiMotionResult r;
  const Vec2 f{forwardX, forwardY};
  const float v = speed;
  float wanted = target;

  // The planner sees a wanted speed that drops below 2 m/s only once it has
  // stayed there for 3 s, so that a short stop in the steps does not undo a
  // pass; the speed limit below follows the wanted speed at once.
  float plannerSpeed = wanted;
  if (wanted < 2.0f) {
    s.lowTargetTime = std::min(s.lowTargetTime + dt, 1e9f);
    plannerSpeed = s.lowTargetTime > 3.0f ? wanted : s.lastHighTarget;
  } else {
    s.lowTargetTime = 0.0f;
    s.lastHighTarget = wanted;
  }

  r.routeScan = ScanRouteObstacles(route, position, v, agents, forwardX, forwardY);
  r.passEvent = PlanTaxiPass(s, route, windows, position, forwardX, forwardY, v, plannerSpeed, agents, r.routeScan,
                             dt, pathCheck, scratch.planner);

  // What limits the speed: during a pass, what is on the shifted path the cab
  // actually drives.
  const bool passing = s.state >= kPassOut && s.state <= kPassAbort;
  RouteScanResult snapshot;
  if (passing) {
    const float reach = std::min(std::max(v, 0.0f) * std::max(v, 0.0f) / 7.0f + 20.0f, 100.0f) + 10.0f;
    BuildRouteAhead(route, position, s, reach, scratch.ahead);
    snapshot = ScanRouteObstacles(scratch.ahead, position, v, agents, 0.0f, 0.0f);
    if (s.state == kPassAbort && r.routeScan.cap < snapshot.cap) snapshot = r.routeScan;
    wanted = std::min(wanted, s.passSpeedCap);
    if (s.stop) wanted = 0.0f;
  } else {
    snapshot = r.routeScan;
    // Waiting to pass: keep 8 m behind the car instead of 3 m.
    if (s.state == kPassWait && snapshot.limited && !snapshot.ped)
      snapshot.cap = std::min(snapshot.cap, std::sqrt(7.0f * std::max(snapshot.gap - 8.0f, 0.0f) +
                                                      snapshot.obstacleSpeed * snapshot.obstacleSpeed));
  }

  const PolylineProjection cab = ProjectOntoPolyline(route, Flat(position));
  r.offLineDistance = std::fabs(cab.lateral - s.lateralOffset);
  const float offLineCap =
      r.offLineDistance <= 1.5f ? 1e9f : std::max(14.0f - 3.0f * (r.offLineDistance - 1.5f), 6.5f);
  float limit = std::min(offLineCap, wanted);

  if (!passing) {
    const SideBlocker side = FindBlockerAhead(route, position, agents);
    if (snapshot.cap > side.cap) {
      snapshot.cap = side.cap;
      snapshot.gap = side.gap;
      snapshot.limited = true;
      snapshot.beside = true;
      snapshot.stationary = false;
      snapshot.ped = false;
      snapshot.predicted = false;
      snapshot.model = side.model;
      snapshot.agentId = side.agentId;
    }
  }

  r.yieldSnapshot = snapshot;
  if (snapshot.limited && limit - 0.5f > snapshot.cap) {
    limit = snapshot.cap;
    r.yield = true;
  }

  const ReverseCandidate candidate = FindReverseCandidate(r.routeScan, s, f, agents, windows, cab.along);
  s.reverseCooldown = std::max(s.reverseCooldown - dt, 0.0f);
  s.backState = 0;

  if (s.reverseLeft > 0.0f) {
    const bool same = s.reverseKind == 1 ? candidate.faceOff : IsSameStoppedBlocker(r, s, agents);
    const bool clear = IsClearBehindTaxi(route, position, agents, s.reverseLeft, 2.0f);
    if (same && clear) {
      limit = kReverseSpeed;
      s.reverseLeft -= std::fabs(v) * dt;
      s.metresReversed += std::fabs(v) * dt;
      s.backState = 1;
      // Stop braking in time to come to rest where the distance runs out.
      if (v * v / 9.0f >= s.reverseLeft) {
        s.reverseLeft = 0.0f;
        s.reverseCooldown = kReverseCooldown;
        r.reverseEvent = kReverseEventStop;
        r.reason = "distance";
      }
    } else {
      s.reverseLeft = 0.0f;
      s.reverseCooldown = kReverseCooldown;
      if (!clear) {
        r.reverseEvent = kReverseEventAbort;
        r.reason = "something behind";
        ++s.reverseAbortCount;
      } else {
        r.reverseEvent = kReverseEventStop;
        r.reason = s.reverseKind == 1 ? "face-off over" : "blocker moved";
      }
    }
  } else {
    if (candidate.agent != nullptr && std::fabs(v) < 0.5f)
      s.stuckTime += dt;
    else
      s.stuckTime = 0.0f;
    // Having backed away, the cab does not move up again to what it backed
    // away from while that still stands there.
    const bool hold = s.reverseCount >= 1 && (s.state == kPassNone || s.state == kPassWait) &&
                      IsSameStoppedBlocker(r, s, agents);
    if (hold) {
      limit = std::min(0.0f, limit);
      s.backState = 2;
    }
    if (candidate.agent == nullptr) {
      if (!hold) {
        s.reverseCount = 0;
        s.refusalLogged = false;
      }
    } else if (s.stuckTime >= kStuckBeforeReverse && s.reverseCount < kMaxReverses && s.reverseCooldown <= 0.0f) {
      if (IsClearBehindTaxi(route, position, agents, kReverseDistance, 2.0f)) {
        ++s.reverseCount;
        s.reverseLeft = kReverseDistance;
        s.stuckTime = 0.0f;
        s.reverseBlockerModel = candidate.agent->model;
        s.reverseBlockerId = candidate.agent->agentId;
        s.reverseBlockerIsPed = candidate.agent->ped;
        s.reverseKind = candidate.faceOff ? 1 : 2;
        s.metresReversed = 0.0f;
        s.reverseStartGap = r.routeScan.gap;
        s.refusalLogged = false;
        s.backState = 1;
        r.reverseEvent = kReverseEventStart;
        r.reason = ReverseReason(candidate);
        limit = kReverseSpeed;
      } else if (!s.refusalLogged) {
        ++s.reverseRefusalCount;
        s.refusalLogged = true;
        r.reverseEvent = kReverseEventRefused;
        r.reason = "something behind";
      }
    }
  }

  r.desiredSpeed = limit;
  const float diff = limit - v;
  if (diff > 0.0f) {
    r.speed = v + std::min(4.5f * dt, diff);
  } else {
    const float rate = diff < -3.0f ? 8.0f : 4.5f;
    r.speed = v + std::max(-rate * dt, diff);
  }
  if (r.reverseEvent == kReverseEventAbort && r.speed < 0.0f) r.speed = 0.0f;
  r.yawRate = SteerTowardLookAhead(route, position, forwardX, forwardY, r.speed, s);
  return r;
}

}  // namespace taxi
