/*
 * Places lane centres on the game's car-path links, builds and times the autopilot's curve between
 * a car's current and next lane points, and rewrites a car's curve fields so the autopilot drives
 * on. RetimeCurve is the step that AvoidDeadEnd and SetNextLane share, and both put the car's old
 * next fields back when it fails. ReRailCityCar lets the game join the car to its roads, then
 * tries each lane through BuildRailCurve and CurvePointAt and keeps the nearest. Every path that
 * writes curve fields first needs ProbeRailSpawnFunctions to pass.
 */
#include "city/rails.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "city/city_probes.h"
#include "city/state.h"
#include "core/log.h"
#include "game/functions.h"

namespace city {

namespace {

// Metres between lane centres: lane 1 lies 5 m further from the link line than lane 0.
constexpr float kLaneWidth = 5.0f;
// A curve time must stay below this, for example against a tiny curve speed, or the rail is
// invalid.
constexpr float kLongestCurveMs = 10000000.0f;
// Floor so a very short curve never gets 0 ms, which CurveProgress reads as finished.
constexpr int32_t kShortestCurveMs = 10;
// A next link is swapped only within the first 15% of the current curve; later the dead end is
// only counted.
constexpr float kLatestAvoidProgress = 0.15f;
// Per-run caps on the dead-end and re-rail log lines; the counters go on counting past them.
constexpr uint32_t kYieldLines = 60;
constexpr uint32_t kCarEventLines = 60;
// Farthest distance (m) between the car and its lane curve that still allows a re-rail; tighter
// while the car is visible.
constexpr float kSnapOnScreen = 0.8f;
constexpr float kSnapOffScreen = 3.0f;
// Least cosine between the car's heading and the curve direction; 0.9 admits about 26 degrees.
constexpr float kHeadingDot = 0.9f;

bool IsDirection(int32_t d) { return d == 1 || d == -1; }
bool IsLane(int32_t lane) { return lane >= 0 && lane <= 3; }

bool ReadEnds(const CVehicle* car, CarPathLinkInfo& current, CarPathLinkInfo& next) {
  if (!IsDirection(car->currentDirection) || !IsDirection(car->nextDirection) || !IsLane(car->currentLane) ||
      !IsLane(car->nextLane))
    return false;
  current = ReadCarPathLink(car->currentLink);
  next = ReadCarPathLink(car->nextLink);
  return current.valid && next.valid;
}

}  // namespace

// The sign flips the link direction, and the centre moves along (dy, -dx), the right-hand normal
// of travel, so direction -1 puts the lanes on the other side of the link line.
LanePoint LanePointOf(const CarPathLinkInfo& link, int32_t direction, int32_t lane) {
  const float dx = static_cast<float>(direction) * link.directionX;
  const float dy = static_cast<float>(direction) * link.directionY;
  const float offset = (static_cast<float>(lane) + LaneCentreBase(link.lanesA, link.lanesB)) * kLaneWidth;
  return {link.x + dy * offset, link.y - dx * offset, dx, dy};
}

// Returns early with valid false, leaving later fields at their defaults, so callers must check
// valid first.
CarLaneState ReadCarLaneState(const CVehicle* car) {
  CarLaneState s;
  s.currentLane = car->currentLane;
  s.nextLane = car->nextLane;
  s.currentDirection = car->currentDirection;
  s.nextDirection = car->nextDirection;
  if (!IsDirection(s.currentDirection) || !IsDirection(s.nextDirection) || !IsLane(s.currentLane) ||
      !IsLane(s.nextLane))
    return s;
  s.currentLink = ReadCarPathLink(car->currentLink);
  s.nextLink = ReadCarPathLink(car->nextLink);
  if (!s.currentLink.valid || !s.nextLink.valid) return s;
  // Direction +1 drives side A's lanes and -1 side B's; a side with no lanes leaves the state
  // invalid.
  s.lanesCurrent = s.currentDirection == 1 ? s.currentLink.lanesA : s.currentLink.lanesB;
  s.lanesNext = s.nextDirection == 1 ? s.nextLink.lanesA : s.nextLink.lanesB;
  s.valid = s.lanesCurrent > 0 && s.lanesNext > 0;
  return s;
}

bool LaneEndPoints(const CVehicle* car, LanePoint& start, LanePoint& end) {
  CarPathLinkInfo current, next;
  if (!ReadEnds(car, current, next)) return false;
  start = LanePointOf(current, car->currentDirection, car->currentLane);
  end = LanePointOf(next, car->nextDirection, car->nextLane);
  return true;
}

RailDescriptor BuildRailCurve(const CVehicle* car) {
  RailDescriptor rail;
  LanePoint a, b;
  if (!LaneEndPoints(car, a, b)) return rail;
  rail.start = {a.x, a.y, 0.0f};
  rail.end = {b.x, b.y, 0.0f};
  rail.startDirection = {a.directionX, a.directionY, 0.0f};
  rail.endDirection = {b.directionX, b.directionY, 0.0f};
  const float factor =
      game::CurveSpeedScale(rail.start, rail.end, a.directionX, a.directionY, b.directionX, b.directionY);
  const float speed = car->curveSpeed;
  if (!std::isfinite(factor) || !(factor > 0.0f) || !std::isfinite(speed) || !(speed > 0.0f)) return rail;
  // curveSpeed 10 with factor 20 gives 100 ms per unit of factor, 2000 ms; the negated tests above
  // also reject NaN.
  const float time = 1000.0f / speed * factor;
  // Huge times are rejected before the int32 cast, where they would not fit.
  if (!(time < kLongestCurveMs)) return rail;
  rail.curveTime = std::max(static_cast<int32_t>(time), kShortestCurveMs);
  rail.valid = true;
  return rail;
}

bool CurvePointAt(const RailDescriptor& rail, float t, game::RwV3d& point, game::RwV3d& speed) {
  game::CurvePoint(rail.start, rail.end, rail.startDirection, rail.endDirection, t, rail.curveTime, point, speed);
  // Zero speed is rejected because callers divide by its length to get a direction.
  return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(speed.x) && std::isfinite(speed.y) &&
         (speed.x != 0.0f || speed.y != 0.0f);
}

float CurveProgress(const CVehicle* car) {
  if (car->curveTime < 1) return 1.0f;
  // Entered at 4000 with a 2000 ms curve, at 5000 this gives 0.5; values below 0 or above 1 pass
  // through.
  const int64_t spent = static_cast<int64_t>(game::GameTimeMs()) - car->curveEntered;
  return static_cast<float>(spent) / static_cast<float>(car->curveTime);
}

bool RetimeCurve(CVehicle* car) {
  if (!ProbeRailSpawnFunctions()) return false;
  const RailDescriptor rail = BuildRailCurve(car);
  if (!rail.valid) return false;
  // Progress is clamped, then entry moved back by that share of the new time: 0.4 of 3000 ms puts
  // entry 1200 ms before now, so the car keeps its place.
  const float progress = std::clamp(CurveProgress(car), 0.0f, 1.0f);
  car->curveTime = rail.curveTime;
  car->curveEntered =
      static_cast<int32_t>(game::GameTimeMs()) - static_cast<int32_t>(progress * static_cast<float>(rail.curveTime));
  return true;
}

void AvoidDeadEnd(int32_t slotIndex, CVehicle* car) {
  const int32_t cur = car->currentNode, next = car->nextNode, prev = car->previousNode;
  const auto isNode = [](int32_t n) { return n >= 0 && n < kPathNodeCount; };
  // Skipped when the route turns back (next equals previous) or current to next is not a dead-end
  // pair.
  if (!isNode(cur) || !isNode(next) || !isNode(prev) || next == prev || !IsDeadEndPair(cur, next)) return;
  CityState& city = City();
  // Counted before the progress and link checks, so unavoided dead ends count too.
  ++city.counters.deadEndAhead;
  const PathNodeLinks links = ReadPathNodeLinks(cur);
  if (!(CurveProgress(car) <= kLatestAvoidProgress) || links.count < 2 || !links.readable) return;

  struct Candidate {
    int32_t node = -1, link = -1, direction = 0, lanesUsed = 0, turn = 0;
  };
  const uint8_t prevFlags = ReadPathNodeLinks(prev).flags;
  const std::optional<CityVec3> at = PathNodePosition(cur);
  const std::optional<CityVec3> from = PathNodePosition(prev);
  std::vector<Candidate> good;
  for (int32_t k = links.first; k < links.first + links.count; ++k) {
    const int32_t n = ConnectionNeighbour(k);
    const int32_t l = ConnectionLink(k);
    if (n >= kPathNodeCount || l < 0 || l >= kCarPathLinkCount || n == next || n == prev) continue;
    const CarPathLinkInfo link = ReadCarPathLink(l);
    if (!link.valid) continue;
    // lanesAway must be non-zero for the link to lead away from cur; lanesUsed is the side driven,
    // picked by n being numbered at or below cur, the same test that sets direction -1.
    const int32_t lanesAway = link.node == cur ? link.lanesB : link.lanesA;
    const int32_t lanesUsed = n <= cur ? link.lanesA : link.lanesB;
    // The neighbour may carry no flag bit that prev lacks.
    if (lanesAway == 0 || lanesUsed < 1 || (ReadPathNodeLinks(n).flags & ~prevFlags) != 0 || IsDeadEndPair(cur, n))
      continue;
    const std::optional<CityVec3> to = PathNodePosition(n);
    // Class 0 when a node position is unknown, so such a candidate is taken only as the fallback.
    const int32_t turn =
        at && from && to ? ClassifyTurn(at->x - from->x, at->y - from->y, to->x - at->x, to->y - at->y) : 0;
    good.push_back({n, l, n <= cur ? -1 : 1, lanesUsed, turn});
  }
  if (good.empty()) return;
  // The first candidate of class 1 wins, else 2, else 4, else the first found.
  const Candidate* choice = &good.front();
  for (int32_t wanted : {1, 2, 4}) {
    const auto it = std::find_if(good.begin(), good.end(), [&](const Candidate& c) { return c.turn == wanted; });
    if (it != good.end()) {
      choice = &*it;
      break;
    }
  }
  const int32_t oldNext = car->nextNode, oldLink = car->nextLink;
  const int8_t oldDirection = car->nextDirection, oldLane = car->nextLane;
  car->nextNode = choice->node;
  car->nextLink = choice->link;
  car->nextDirection = static_cast<int8_t>(choice->direction);
  // Current lane 2 onto a link with 2 usable lanes gives next lane 1.
  car->nextLane = static_cast<int8_t>(std::min({static_cast<int32_t>(car->currentLane), choice->lanesUsed - 1, 3}));
  // On failure the old next fields return, so no next link is left without a matching curve time.
  if (!RetimeCurve(car)) {
    car->nextNode = oldNext;
    car->nextLink = oldLink;
    car->nextDirection = oldDirection;
    car->nextLane = oldLane;
    return;
  }
  ++city.counters.deadEndAvoids;
  if (city.logCounts.yields < kYieldLines) {
    ++city.logCounts.yields;
    core::LogLine("City car avoids a dead end slot=%d model=%d nodes=%d>%d now >%d", slotIndex, car->entity.modelIndex,
                  cur, oldNext, choice->node);
  }
}

void ReRailCityCar(int32_t slotIndex, CitySlot& slot, CVehicle* car) {
  if (!ProbeRailSpawnFunctions()) return;
  const float px = car->entity.placement.pos.x, py = car->entity.placement.pos.y;
  // The x,y of placement.up serve as the heading; a near-zero one falls back to (0,1).
  float fx = car->entity.placement.up.x, fy = car->entity.placement.up.y;
  const float forward = std::sqrt(fx * fx + fy * fy);
  if (!std::isfinite(forward) || forward <= 0.001f) {
    fx = 0.0f;
    fy = 1.0f;
  } else {
    fx /= forward;
    fy /= forward;
  }
  game::JoinCarWithRoadSystem(car);
  const auto isNode = [](int32_t n) { return n >= 0 && n < kPathNodeCount; };
  if (!isNode(car->currentNode) || !isNode(car->nextNode) || car->currentNode == car->nextNode) return;
  const CarLaneState lanes = ReadCarLaneState(car);
  if (!lanes.valid) return;
  // Raised so BuildRailCurve can time the curve.
  if (car->curveSpeed < 1.0f) car->curveSpeed = 1.0f;

  struct Fit {
    int32_t lane = -1;
    float snap = 0.0f, t = 0.0f, dot = 0.0f;
    int32_t curveTime = 0;
  } best;
  const int32_t count = std::min({lanes.lanesCurrent, lanes.lanesNext, 4});
  for (int32_t lane = 0; lane < count; ++lane) {
    // Both lanes go into the car because BuildRailCurve reads them there; every exit after the
    // loop overwrites them.
    car->currentLane = static_cast<int8_t>(lane);
    car->nextLane = static_cast<int8_t>(lane);
    LanePoint s, e;
    if (!LaneEndPoints(car, s, e)) continue;
    const float ex = e.x - s.x, ey = e.y - s.y;
    const float span = ex * ex + ey * ey;
    if (!(span >= 1.0f)) continue;
    // t projects the car onto the start-to-end chord, clamped to 0.02..0.98; chords under 1 m are
    // skipped.
    const float t = std::clamp(((px - s.x) * ex + (py - s.y) * ey) / span, 0.02f, 0.98f);
    const RailDescriptor rail = BuildRailCurve(car);
    if (!rail.valid) continue;
    game::RwV3d q{}, v{};
    if (!CurvePointAt(rail, t, q, v)) continue;
    const float speed = std::sqrt(v.x * v.x + v.y * v.y);
    if (!(speed > 0.0f)) continue;
    const float snap = std::sqrt((q.x - px) * (q.x - px) + (q.y - py) * (q.y - py));
    // Least snap wins; dot is the cosine between the curve direction there and the heading.
    if (best.lane < 0 || snap < best.snap) best = {lane, snap, t, (v.x * fx + v.y * fy) / speed, rail.curveTime};
  }
  CityState& city = City();
  const float reach = game::IsEntityVisible(&car->entity) ? kSnapOnScreen : kSnapOffScreen;
  if (best.lane < 0 || !std::isfinite(best.snap) || !std::isfinite(best.dot) || best.dot < kHeadingDot ||
      best.snap > reach) {
    ++city.counters.reRailMisses;
    car->currentLane = 0;
    car->nextLane = 0;
    return;
  }
  car->currentLane = static_cast<int8_t>(best.lane);
  car->nextLane = static_cast<int8_t>(best.lane);
  car->curveTime = best.curveTime;
  // t 0.5 of 2000 ms puts entry at now minus 1000, so the autopilot resumes at the fitted point.
  car->curveEntered =
      static_cast<int32_t>(game::GameTimeMs()) - static_cast<int32_t>(static_cast<float>(best.curveTime) * best.t);
  ++city.counters.reRails;
  car->drivingStyle = 0;
  car->carMission = 1;
  car->tempAction = 0;
  car->moveSpeed = {};
  car->turnSpeed = {};
  // Type bits are kept and the status field, from bit 3 up, set to simple, which lastStatus
  // mirrors.
  car->entity.typeAndStatus =
      static_cast<uint8_t>((car->entity.typeAndStatus & kEntityTypeMask) | (kEntityStatusSimple << 3));
  slot.lastStatus = kEntityStatusSimple;
  slot.weaveUntil = 0;
  if (city.logCounts.carEvents < kCarEventLines) {
    ++city.logCounts.carEvents;
    core::LogLine("City car back on the rails slot=%d model=%d lane=%d snap=%f headingDot=%f t=%f", slotIndex,
                  car->entity.modelIndex, best.lane, static_cast<double>(best.snap), static_cast<double>(best.dot),
                  static_cast<double>(best.t));
  }
}

bool SetNextLane(CVehicle* car, int32_t lane) {
  const int8_t old = car->nextLane;
  car->nextLane = static_cast<int8_t>(lane);
  if (RetimeCurve(car)) return true;
  car->nextLane = old;
  return false;
}

}  // namespace city
