/*
 * Decides each frame whether the cab should swing sideways round a slow vehicle ahead on its
 * route, and then drives that sideways move. PlanTaxiPass refreshes the blocker snapshot, projects
 * the cab onto the route and hands the frame to LookForPass while no pass runs, or to DrivePass
 * once the state is out, beside, back or abort. LookForPass gathers the blocker and the slow
 * vehicles just in front of it into a queue treated as one long vehicle. It then picks a lane
 * window or a squeeze offset and tries paces downwards until a minimum-jerk lateral profile passes
 * the plan check. DrivePass walks progress along that profile through the states, re-checking on
 * timers, and sets the speed cap, the stop flag and the lateral offset that the caller reads back
 * from the shared pass state.
 */
#include "taxi/pass_planner.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "taxi/footprint.h"
#include "taxi/pass_profile.h"
#include "taxi/route_geometry.h"
#include "taxi/taxi_math.h"

namespace taxi {

using core::Dot;
using core::Flat;
namespace {

// Half the cab's length, used to turn centre distances into bumper gaps in DecideAbort, the beside
// test and the held fall-back.
constexpr float kCabHalfLength = 2.5f;
constexpr float kPassMinimumWanted = 8.0f;  // m/s; slower stretches are not worth a pass
constexpr float kSlowShare = 0.6f;          // of the wanted speed, below which a vehicle is slow
constexpr float kSqueezeSpeed = 8.0f;
// Highest pace the planner tries, and the speed cap while a non-squeeze pass is driven.
constexpr float kPassTopSpeed = 18.0f;
constexpr float kPlanEvery = 0.1f;       // s
constexpr float kRoadCheckEvery = 0.5f;  // s
// A blocker more than this faster than at the start of the pass counts as sped up, which ends the
// move out or the ride beside it.
constexpr float kSpedUp = 2.0f;          // m/s faster than at the start
// Counts the blocker itself, so at most eight vehicles join it.
constexpr int32_t kMaxQueue = 9;

// Keeps the blocker's last seen motion and size, so DrivePass can carry on when the blocker drops
// out of the agent list.
void CopySnapshot(TaxiPassState& s, const TaxiAgent& a) {
  s.blockerPosition = a.position;
  s.blockerVelocity = a.velocity;
  s.blockerHalfLength = a.halfLength;
  s.blockerHalfWidth = a.halfWidth;
  s.blockerForward = a.forward;
  s.blockerModel = a.model;
}

// The slope and curvature of a move at s, taken as they are driven: the move
// holds its target past its end, so there it neither slopes nor bends.
float SlopeAt(const PassLaneProfile& p, float s) {
  // First derivative of the quintic in s; a negative s is clamped, so before the start the move
  // takes its starting slope c1.
  if (s >= p.length) return 0.0f;
  s = std::max(s, 0.0f);
  return p.c1 + s * (2.0f * p.c2 + s * (3.0f * p.c3 + s * (4.0f * p.c4 + s * 5.0f * p.c5)));
}

float CurvatureAt(const PassLaneProfile& p, float s) {
  // Second derivative of the same quintic.
  if (s > p.length) return 0.0f;
  s = std::max(s, 0.0f);
  return 2.0f * p.c2 + s * (6.0f * p.c3 + s * (12.0f * p.c4 + s * 20.0f * p.c5));
}

// Whether the route turns too much between from and to (metres along it) to
// drive a pass there: more than 0.15 rad from one segment to the next, or more
// than 0.3 rad in all. Only segments inside the stretch are compared.
bool BendsWithin(std::span<const Vec3> route, float from, float to) {
  // Route length up to the end of the current segment; segment overlap with the stretch is tested
  // against it.
  float cumulative = 0.0f;
  float total = 0.0f;
  bool havePrevious = false;
  Vec2 previous{};
  for (std::size_t i = 1; i < route.size(); ++i) {
    const float dx = route[i].x - route[i - 1].x;
    const float dy = route[i].y - route[i - 1].y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Segments under 1 mm, and NaN lengths through the negated test, give no direction and are
    // skipped.
    if (!(length > 0.001f)) continue;
    const float start = cumulative;
    cumulative += length;
    // A segment counts if any part of it lies between from and to.
    if (!(start + length > from && start < to)) continue;
    const Vec2 d{dx / length, dy / length};
    if (havePrevious) {
      // Unsigned angle between successive unit directions, from cross and dot. A single 0.17 rad
      // turn trips the first limit; three turns of 0.12 rad trip the total at 0.36.
      const float angle = std::fabs(Atan2(previous.x * d.y - previous.y * d.x, Dot(previous, d)));
      total += angle;
      if (angle > 0.15f || total > 0.3f) return true;
    }
    previous = d;
    havePrevious = true;
  }
  return false;
}

// What one call knows besides the pass state.
struct Frame {
  std::span<const Vec3> route;
  std::span<const LateralOffsetWindow> windows;
  Vec3 cab;
  Vec2 forward;
  float speed;
  float wanted;
  std::span<const TaxiAgent> agents;
  const RouteScanResult& scan;
  float dt;
  PassPathCheck pathCheck;
  float cabAlong;
  float cabLateral;
};

// Builds the shifted path and its unshifted base into the scratch buffers, overwriting them, then
// lets the caller's check judge them.
bool RoadIsDrivable(const Frame& f, const PassPlanResult& plan, PassPlannerScratch& scratch) {
  BuildOffsetPath(f.route, f.cabAlong, plan, scratch.path, scratch.base);
  return f.pathCheck(scratch.path, scratch.base);
}

// Leaves the queue, the lateral offset and the reason as they are; callers clear what they need.
void ForgetBlocker(TaxiPassState& s) {
  s.state = kPassNone;
  s.waitTime = 0.0f;
  s.blockerId = -1;
}

int32_t StopLooking(TaxiPassState& s, std::string_view reason) {
  ForgetBlocker(s);
  s.lateralOffset = 0.0f;
  s.reason = reason;
  return kPassEventNone;
}

// Runs while no pass is driven. It sets the wait state once a lane exists and starts a pass only
// after every gate and check below succeeds in one frame.
int32_t LookForPass(TaxiPassState& s, const Frame& f, PassPlannerScratch& scratch) {
  const RouteScanResult& scan = f.scan;
  const TaxiAgent* blocker = nullptr;
  // A blocker is taken only when the scan was limited by a vehicle that is neither a pedestrian
  // nor a prediction.
  if (scan.limited && !scan.ped && !scan.predicted) blocker = FindAgent(f.agents, scan.agentId);
  if (blocker == nullptr || blocker->ped)
    return StopLooking(s, !scan.limited ? "no blocker" : scan.ped ? "ped ahead" : "crossing traffic");

  const PolylineProjection onRoute = ProjectOntoPolyline(f.route, Flat(blocker->position));
  const float blockerSpeed = Dot(blocker->velocity, onRoute.direction);
  // A wanted speed of 7 m/s is a slow stretch. At 15 m/s wanted, a blocker doing 9 m/s or more
  // along the route is not slow.
  if (f.wanted < kPassMinimumWanted) return StopLooking(s, "slow stretch");
  if (blockerSpeed >= kSlowShare * f.wanted) return StopLooking(s, "blocker not slow");

  // A new blocker restarts the wait timer; the same blocker keeps adding to it.
  if (blocker->agentId != s.blockerId) {
    s.blockerId = blocker->agentId;
    s.waitTime = 0.0f;
  }
  CopySnapshot(s, *blocker);
  s.waitTime += f.dt;
  s.lateralOffset = 0.0f;
  s.queue.clear();
  s.queue.push_back(blocker->agentId);
  s.queueHalfWidth = blocker->halfWidth;

  // The slow vehicles right in front of the blocker go round with it. Each is
  // projected once; the queue then grows from the blocker's front, nearest
  // first.
  scratch.candidates.clear();
  for (const TaxiAgent& a : f.agents) {
    // Candidates are vehicles within 4 m of the cab's height and 1.5 m of the blocker's lateral
    // place, slower than the slow share of the wanted speed.
    if (a.ped || &a == blocker || !(std::fabs(a.position.z - f.cab.z) <= 4.0f)) continue;
    const PolylineProjection p = ProjectOntoPolyline(f.route, Flat(a.position));
    if (!(std::fabs(p.lateral - onRoute.lateral) <= 1.5f)) continue;
    const float alongSpeed = Dot(a.velocity, p.direction);
    if (!(alongSpeed < kSlowShare * f.wanted)) continue;
    scratch.candidates.push_back({a.agentId, p.along, a.halfLength, a.halfWidth, alongSpeed, false});
  }
  const float blockerRear = onRoute.along - blocker->halfLength;
  float queueFront = onRoute.along + blocker->halfLength;
  float queueSpeed = std::max(blockerSpeed, 0.0f);
  // Each round takes the nearest unqueued candidate whose rear lies from 1 m behind to 15 m ahead
  // of the queue front. With the blocker at 50 m and half length 2, the front is 52 m, so a car at
  // 58 m with half length 2 (rear 56) joins and the front becomes 60 m. The queue also stops
  // before it would reach more than 100 m from the blocker's rear.
  while (static_cast<int32_t>(s.queue.size()) < kMaxQueue) {
    PassQueueCandidate* next = nullptr;
    for (PassQueueCandidate& c : scratch.candidates) {
      const float rear = c.along - c.halfLength;
      if (c.queued || rear < queueFront - 1.0f || rear > queueFront + 15.0f) continue;
      if (next == nullptr || c.along < next->along) next = &c;
    }
    if (next == nullptr || next->along + next->halfLength - blockerRear > 100.0f) break;
    next->queued = true;
    s.queue.push_back(next->agentId);
    s.queueHalfWidth = std::max(s.queueHalfWidth, next->halfWidth);
    queueFront = next->along + next->halfLength;
    queueSpeed = std::min(queueSpeed, std::max(next->alongSpeed, 0.0f));
  }
  // Zero when the blocker is alone.
  s.queueLength = queueFront - (onRoute.along + blocker->halfLength);
  s.queueCount = static_cast<int32_t>(s.queue.size());

  // The queue is passed as one long vehicle.
  const float centre = onRoute.along - f.cabAlong + s.queueLength / 2.0f;
  const float halfLength = s.queueLength / 2.0f + blocker->halfLength;

  // The squeeze flag follows the lane chosen now: one left over from an
  // earlier pass would plan a window's pass as a squeeze, slow and without
  // the check that the window lasts.
  s.squeeze = false;
  // The window must hold from the cab to 16 m past the queue's far end.
  std::optional<LateralOffsetWindow> lane =
      FindRoutePoint(f.windows, f.cabAlong, f.cabAlong + centre + halfLength + 16.0f);
  // Only a lone blocker may be squeezed past, with the cab centre half width plus 1.6 m to its far
  // side. Lateral 1.2 and half width 1.0 give an offset of -1.4, just allowed; lateral 0.3 gives
  // -2.3, refused.
  if (!lane && s.queueCount == 1 && std::isfinite(onRoute.lateral) && std::isfinite(blocker->halfWidth)) {
    const float room = blocker->halfWidth + 1.6f;
    const float offset = onRoute.lateral >= 0.0f ? onRoute.lateral - room : onRoute.lateral + room;
    if (std::fabs(offset) <= 1.4f) {
      // The squeeze window reaches past both ends of the route, so later window searches always
      // find it.
      lane = LateralOffsetWindow{-1.0f, PolylineLength(f.route) + 1.0f, offset};
      s.squeeze = true;
      s.squeezeWindow = *lane;
    }
  }
  if (!lane) {
    s.state = kPassNone;
    s.reason = "no lane";
    return kPassEventNone;
  }
  s.state = kPassWait;

  if (s.cooldown > 0.0f) {
    s.reason = "cooldown";
    return kPassEventNone;
  }
  // The blocker must have been followed for 1.5 s before a pass is planned.
  if (s.waitTime < 1.5f) {
    s.reason = "timer";
    return kPassEventNone;
  }
  if (f.speed > 18.5f) {
    s.reason = "too fast";
    return kPassEventNone;
  }
  if (scan.gap > 60.0f) {
    s.reason = "far";
    return kPassEventNone;
  }
  // Planning runs at most every 0.1 s; the first try comes once the earlier gates pass and the
  // timer has run down.
  s.planTimer -= f.dt;
  if (s.planTimer > 0.0f) return kPassEventNone;
  s.planTimer = kPlanEvery;

  // The fastest pace whose move the simulation lets through; the wanted
  // speed itself stays what the cab aims at.
  const float wanted = s.squeeze ? std::min(kSqueezeSpeed, f.wanted) : f.wanted;
  const float margin = s.squeeze ? 0.6f : 0.9f;
  const float shortest = s.squeeze ? 6.0f : 10.0f;
  const float w = lane->offset;
  const PassBlocker queue{centre, onRoute.lateral, queueSpeed, halfLength, s.queueHalfWidth};
  PassPlanResult& plan = scratch.plan;
  PassLaneProfile profile;
  float length = 0.0f;
  // Tries paces from the wanted speed, clamped to 3..18, down by 1 m/s; 12.4 tries 12.4, 11.4 and
  // so on to 3.4. If none works, plan holds the last failed evaluation and its reason.
  for (float pace = std::clamp(wanted, 3.0f, kPassTopSpeed); pace >= 2.999f; pace -= 1.0f) {
    length = PassMoveLength(w - f.cabLateral, pace, shortest);
    profile = PlanMinimumJerkProfile(f.cabLateral, 0.0f, 0.0f, w, length);
    EvaluatePassPlan(kPassOut, profile, 0.0f, w, f.speed, wanted, queue, 0.0f, margin, plan);
    if (plan.ok) break;
  }
  if (!plan.ok) {
    s.reason = plan.reason;
    return kPassEventNone;
  }

  // Route distance at which the planned pass ends. Besides a squeeze, a window must cover it and
  // the route must reach it.
  const float need = f.cabAlong + PassPlanNeededDistance(plan);
  if (!s.squeeze && (!FindRoutePoint(f.windows, f.cabAlong, need) || need > PolylineLength(f.route))) {
    s.reason = "lane ends";
    return kPassEventNone;
  }
  if (BendsWithin(f.route, f.cabAlong, need)) {
    s.reason = "bend";
    return kPassEventNone;
  }
  // An empty answer means the lane change is clear; otherwise the text becomes the logged reason.
  const std::string_view busy =
      CheckLaneChangeClearance(f.route, f.cabAlong, plan, f.agents, s.queue, f.cab.z, w, false);
  if (!busy.empty()) {
    s.reason = busy;
    return kPassEventNone;
  }
  if (!RoadIsDrivable(f, plan, scratch)) {
    s.reason = "static obstacle";
    return kPassEventNone;
  }

  // Commits the pass: counters, timers and the profile start fresh from progress 0.
  s.state = kPassOut;
  s.targetOffset = w;
  ++s.startCount;
  s.profile = profile;
  s.progress = 0.0f;
  s.stateTime = 0.0f;
  s.planTimer = kPlanEvery;
  s.pathCheckTimer = kRoadCheckEvery;
  s.hold = false;
  s.outLength = length;
  s.planEndDistance = plan.endDistance;
  s.planEndTime = plan.endTime;
  s.startGap = scan.gap;
  s.startSpeed = f.speed;
  s.startBlockerSpeed = std::max(blockerSpeed, 0.0f);
  s.reason = s.squeeze ? "squeeze" : "ok";
  s.lateralOffset = PassOffsetAt(s, 0.0f);
  // The profile's own limit, never above the top pass speed.
  s.passSpeedCap = std::min(PassProfileSpeedLimit(profile), kPassTopSpeed);
  return kPassEventStart;
}

// The blocker as the pass sees it this frame.
struct BlockerView {
  PolylineProjection onRoute;
  float speed;          // along the route, not below 0
  float rel;            // centre, relative to the cab
  PassBlocker queue;    // the whole queue as one vehicle
  float wanted;         // what the re-checks aim at
  float margin;
};

// A held abort freezes progress and the profile where they are, while DrivePass caps speed below
// the blocker's until a gap opens.
int32_t AbortWithHold(TaxiPassState& s) {
  ++s.abortCount;
  s.hold = true;
  s.state = kPassAbort;
  s.stateTime = 0.0f;
  s.reason = "blocker sped up";
  return kPassEventAbort;
}

// Back to the lane from wherever the move out has got to, or, too close to
// brake back behind the blocker, on with the pass.
int32_t DecideAbort(TaxiPassState& s, const Frame& f, const BlockerView& b, std::string_view reason) {
  // Bumper gap to the blocker. Braking needs about v²/12 + 1 m, so at 12 m/s a gap under 13 m
  // cannot drop back in behind it.
  const float gap = b.rel - s.blockerHalfLength - kCabHalfLength;
  if (gap < f.speed * f.speed / 12.0f + 1.0f) {
    if (b.speed > s.startBlockerSpeed + kSpedUp) return AbortWithHold(s);
    s.reason = reason;
    return kPassEventNone;
  }
  const float at = s.progress;
  // The return starts from the current offset, slope and curvature, so the swing back joins the
  // move out without a jolt.
  const float y = PassOffsetAt(s, 0.0f);
  const float length = PassMoveLength(y, std::max(f.speed, 3.0f), 10.0f);
  s.profile = PlanMinimumJerkProfile(y, SlopeAt(s.profile, at), CurvatureAt(s.profile, at), 0.0f, length);
  ++s.abortCount;
  s.reason = reason;
  s.progress = 0.0f;
  s.state = kPassAbort;
  s.stateTime = 0.0f;
  return kPassEventAbort;
}

int32_t DrivePass(TaxiPassState& s, const Frame& f, PassPlannerScratch& scratch) {
  BlockerView b{};
  b.onRoute = ProjectOntoPolyline(f.route, Flat(s.blockerPosition));
  b.speed = std::max(Dot(s.blockerVelocity, b.onRoute.direction), 0.0f);
  b.rel = b.onRoute.along - f.cabAlong;
  b.queue = {b.rel + s.queueLength / 2.0f, b.onRoute.lateral, b.speed, s.queueLength / 2.0f + s.blockerHalfLength,
             std::max(s.queueHalfWidth, s.blockerHalfWidth)};
  b.wanted = s.squeeze ? std::min(kSqueezeSpeed, f.wanted) : f.wanted;
  b.margin = s.squeeze ? 0.6f : 0.9f;
  PassPlanResult& plan = scratch.plan;
  int32_t event = kPassEventNone;

  // Progress is metres driven along the profile; a held abort does not advance it.
  if (s.state == kPassOut || s.state == kPassBack || (s.state == kPassAbort && !s.hold)) s.progress += f.speed * f.dt;

  if (s.state == kPassOut) {
    s.planTimer -= f.dt;
    s.pathCheckTimer -= f.dt;
    if (s.planTimer <= 0.0f) {
      s.planTimer = kPlanEvery;
      std::string_view reason;
      EvaluatePassPlan(kPassOut, s.profile, s.progress, s.targetOffset, f.speed, b.wanted, b.queue, 0.0f, b.margin,
                       plan);
      if (!plan.ok) {
        reason = plan.reason;
      } else {
        if (!s.squeeze &&
            !FindRoutePoint(f.windows, f.cabAlong, f.cabAlong + PassPlanNeededDistance(plan) - 3.0f))
          reason = "lane ends";
        if (reason.empty())
          reason = CheckLaneChangeClearance(f.route, f.cabAlong, plan, f.agents, s.queue, f.cab.z, s.targetOffset,
                                            false);
      }
      // The road test runs only every 0.5 s, and only when the other re-checks passed.
      if (reason.empty() && s.pathCheckTimer <= 0.0f) {
        s.pathCheckTimer = kRoadCheckEvery;
        if (!RoadIsDrivable(f, plan, scratch)) reason = "static obstacle";
      }
      if (reason.empty() && b.speed > s.startBlockerSpeed + kSpedUp) reason = "blocker sped up";
      if (!reason.empty()) event = DecideAbort(s, f, b, reason);
    }
    if (s.state == kPassOut && s.progress >= s.profile.length) {
      s.state = kPassBeside;
      s.stateTime = 0.0f;
    }
  }

  if (s.state == kPassBeside) {
    // Sped up means more than 2 m/s above its start speed, or, after 2 s beside, within 1 m/s of
    // the wanted pace clamped to 3..18.
    const bool spedUp = b.speed > s.startBlockerSpeed + kSpedUp ||
                        (b.speed >= std::clamp(f.wanted, 3.0f, kPassTopSpeed) - 1.0f && s.stateTime > 2.0f);
    // The sped-up blocker forces a held abort only while the queue's front is less than 8.5 m
    // behind the cab's centre; past that, the back-in branch runs instead.
    if (spedUp && b.queue.centre > -(b.queue.halfLength + 8.5f)) {
      event = AbortWithHold(s);
    } else if (b.queue.centre + b.queue.halfLength + 6.0f <= -kCabHalfLength) {
      // The cab's rear is 6 m past the queue's front: back in if the lane is
      // free, the queued vehicles behind included.
      EvaluatePassPlan(kPassBeside, s.profile, 0.0f, s.targetOffset, f.speed, b.wanted, b.queue, 0.0f, b.margin,
                       plan);
      const std::string_view reason =
          plan.ok ? CheckLaneChangeClearance(f.route, f.cabAlong, plan, f.agents, s.queue, f.cab.z, s.targetOffset,
                                             true)
                  : plan.reason;
      if (reason.empty()) {
        // A fresh profile from the target offset back to the lane centre, starting straight.
        s.profile = PlanMinimumJerkProfile(s.targetOffset, 0.0f, 0.0f, 0.0f,
                                           PassMoveLength(s.targetOffset, std::max(f.speed, 3.0f), 10.0f));
        s.progress = 0.0f;
        s.state = kPassBack;
        s.stateTime = 0.0f;
      } else {
        s.reason = reason;
      }
    }
  }

  if (s.state == kPassAbort) {
    if (s.hold) {
      // Falls back at 3 m/s below the blocker, never below 0. Once the bumper gap reaches 3 m, it
      // swings back in from the target offset.
      s.passSpeedCap = std::max(b.speed - 3.0f, 0.0f);
      if (b.rel - s.blockerHalfLength - kCabHalfLength >= 3.0f) {
        s.profile = PlanMinimumJerkProfile(s.targetOffset, 0.0f, 0.0f, 0.0f,
                                           PassMoveLength(s.targetOffset, std::max(f.speed, 3.0f), 10.0f));
        s.progress = 0.0f;
        s.hold = false;
      }
    } else if (s.progress >= s.profile.length) {
      // The abort is over; the 3 s cooldown keeps LookForPass from starting another pass at once.
      ForgetBlocker(s);
      s.cooldown = 3.0f;
      s.queue.clear();
      s.queueLength = 0.0f;
    }
  }

  // A finished return ends the pass; only this path clears the squeeze flag.
  if (s.state == kPassBack && s.progress >= s.profile.length) {
    ++s.doneCount;
    ForgetBlocker(s);
    s.reason = "done";
    s.queue.clear();
    s.squeeze = false;
    s.queueLength = 0.0f;
    event = kPassEventDone;
  }

  // Moving states are also capped by the profile's own limit.
  if (s.state == kPassOut || s.state == kPassBack || (s.state == kPassAbort && !s.hold))
    s.passSpeedCap = std::min(s.passSpeedCap, PassProfileSpeedLimit(s.profile));
  if (s.state >= kPassOut && s.state <= kPassAbort) {
    s.passSpeedCap = std::min(s.passSpeedCap, s.squeeze ? kSqueezeSpeed : kPassTopSpeed);
    // About to touch the blocker's tail: stand.
    TaxiAgent tail;
    tail.position = s.blockerPosition;
    tail.velocity = s.blockerVelocity;
    tail.halfLength = s.blockerHalfLength;
    tail.halfWidth = s.blockerHalfWidth;
    const bool hasForward = s.blockerForward.x != 0.0f || s.blockerForward.y != 0.0f;
    tail.forward = hasForward ? s.blockerForward : b.onRoute.direction;
    const Vec2 toBlocker{s.blockerPosition.x - f.cab.x, s.blockerPosition.y - f.cab.y};
    if (Dot(toBlocker, f.forward) > 0.0f && TaxiFootprintGap(f.cab, f.forward, tail) < 0.3f) s.stop = true;
  }
  s.lateralOffset = PassOffsetAt(s, 0.0f);
  return event;
}

}  // namespace

// Offset 3 m at 10 m/s gives sqrt(3 × 5.7735 / 3) × 10, about 24 m, always kept between shortest
// and 45 m.
float PassMoveLength(float offset, float speed, float shortest) {
  return std::clamp(std::sqrt(std::fabs(offset) * 5.7735f / 3.0f) * speed, shortest, 45.0f);
}

int32_t PlanTaxiPass(TaxiPassState& pass, std::span<const Vec3> route, std::span<const LateralOffsetWindow> windows,
                     Vec3 position, float forwardX, float forwardY, float speed, float wantedSpeed,
                     std::span<const TaxiAgent> agents, const RouteScanResult& scan, float dt, PassPathCheck pathCheck,
                     PassPlannerScratch& scratch) {
  // The stop flag and speed cap are reset every call, 1e9 meaning no cap, so the caller reads them
  // after each call.
  pass.cooldown = std::max(pass.cooldown - dt, 0.0f);
  pass.stop = false;
  pass.passSpeedCap = 1e9f;
  pass.stateTime += dt;
  // With no route to project onto, only the offset is refreshed from the current state.
  if (route.size() < 2) {
    pass.lateralOffset = PassOffsetAt(pass, 0.0f);
    return kPassEventNone;
  }

  const bool driving = pass.state >= kPassOut && pass.state <= kPassAbort;
  // A blocker out of sight is moved on at its last velocity only while a pass is driven.
  if (const TaxiAgent* blocker = FindAgent(agents, pass.blockerId)) {
    CopySnapshot(pass, *blocker);
  } else if (driving) {
    // Out of sight: it goes on as last seen.
    pass.blockerPosition.x += pass.blockerVelocity.x * dt;
    pass.blockerPosition.y += pass.blockerVelocity.y * dt;
  }

  const PolylineProjection cab = ProjectOntoPolyline(route, Flat(position));
  const Frame frame{route,  windows, position, {forwardX, forwardY}, speed, wantedSpeed, agents, scan, dt,
                    pathCheck, cab.along, cab.lateral};
  return driving ? DrivePass(pass, frame, scratch) : LookForPass(pass, frame, scratch);
}

bool IsPassPathDrivable(std::span<const Vec3> path, std::span<const Vec3> base, RouteProbeQuery probe,
                        GroundHeightQuery groundHeight) {
  // The probe must find no hit, report "road" and cover all but 0.5 m of the path.
  if (path.size() != base.size() || path.size() < 2) return false;
  const RouteProbeResult r = probe(path);
  if (r.hit || r.verdict != "road" || !(r.probedMetres >= PolylineLength(path) - 0.5f)) return false;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Ground is sought from 3 m above each shifted point and its lane point; both must exist and
    // differ by at most 0.8 m.
    const std::optional<float> shifted = groundHeight({path[i].x, path[i].y, path[i].z + 3.0f});
    if (!shifted || !std::isfinite(*shifted)) return false;
    const std::optional<float> lane = groundHeight({base[i].x, base[i].y, base[i].z + 3.0f});
    if (!lane || !std::isfinite(*lane)) return false;
    if (!(std::fabs(*shifted - *lane) <= 0.8f)) return false;
  }
  return true;
}

std::string FormatTaxiPassEvent(int32_t event, const TaxiPassState& s, float speed) {
  // snprintf returns the length it wanted, so a truncated line is clipped to the buffer minus its
  // terminator, and a failure gives an empty line.
  char line[768];
  int n = 0;
  switch (event) {
    case kPassEventStart:
      n = std::snprintf(line, sizeof(line),
                        "Taxi pass: start #%d blocker model=%d queue=%d (%.0f m) gap=%.1f speed=%.1f "
                        "blockerSpeed=%.1f offset=%.1f shift=%.1f m plan=%.1f m / %.1f s",
                        s.startCount, s.blockerModel, s.queueCount, 2.0f * s.blockerHalfLength + s.queueLength,
                        s.startGap, s.startSpeed, s.startBlockerSpeed, s.targetOffset, s.outLength, s.planEndDistance,
                        s.planEndTime);
      break;
    case kPassEventAbort:
      // The reason is a string_view, so its length is passed to %.*s rather than relying on a
      // terminator.
      n = std::snprintf(line, sizeof(line), "Taxi pass: abort #%d reason=%.*s blocker model=%d lateral=%.1f speed=%.1f%s",
                        s.abortCount, static_cast<int>(s.reason.size()), s.reason.data(), s.blockerModel,
                        s.lateralOffset, speed, s.hold ? " (falling back behind it)" : "");
      break;
    case kPassEventDone:
      n = std::snprintf(line, sizeof(line), "Taxi pass: done #%d blocker model=%d speed=%.1f", s.doneCount,
                        s.blockerModel, speed);
      break;
    default:
      return {};
  }
  if (n <= 0) return {};
  return std::string(line, std::min(static_cast<std::size_t>(n), sizeof(line) - 1));
}

}  // namespace taxi
