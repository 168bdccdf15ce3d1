/*
 * Changes the autopilot's plan for the next link of a city car while that plan is still early
 * enough to change. ApplyCabYieldManoeuvre first calls PreventCutIn, which cancels a planned lane
 * change toward any tracked cab closing from behind. Then, for a yielding slot that has not yet
 * changed lane, it tries a free adjacent lane away from the yield cab, and failing that
 * PlanTurnOff. The slot's yieldMode, yieldLaneChangeMade and targetOffset record the outcome.
 * PlanTurnOff writes the next node, link, direction and lane, and puts them back when RetimeCurve
 * refuses.
 */
#include "city/yield_manoeuvres.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <optional>
#include <string>

#include "city/cab_relation.h"
#include "city/road_graph.h"
#include "city/state.h"
#include "city/vehicles_ahead.h"
#include "core/log.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/functions.h"
#include "game/pool.h"

namespace city {

namespace {

// Past 15 % of the current curve, the plan is left alone and counted as a late pick.
constexpr float kLatestPick = 0.15f;
// A cab counts for a cut-in from 8 m behind the car to 60 m ahead, with a heading dot of at least
// 0.6.
constexpr float kCutInDot = 0.6f;
constexpr float kCutInBehind = -8.0f;
constexpr float kCutInAhead = 60.0f;
constexpr float kSmallestShift = 0.5f;
constexpr float kNearCabPath = -0.8f;
// A vehicle in the target lane: along the car from 7 m behind to 14 m
// ahead, within 2.5 m of the lane's line, at the car's level.
constexpr float kLaneBehind = -7.0f;
constexpr float kLaneAhead = 14.0f;
constexpr float kLaneSide = 2.5f;
constexpr float kLaneHeight = 4.0f;
// Lanes above 3 are never planned.
constexpr int32_t kHighestLane = 3;
// Path node entries are 20 bytes long, and the flag byte is read at offset 16.
constexpr int32_t kNodeEntrySize = 20;
// A node with fewer links than this is not treated as a junction.
constexpr int32_t kFewestJunctionLinks = 3;
// The node flags a turn-off may not gain over the node the car came from.
constexpr uint8_t kTurnFlags[] = {0x10, 0x20, 0x40};

bool IsNode(int32_t n) { return n >= 0 && n < kPathNodeCount; }
bool IsLink(int32_t l) { return l >= 0 && l < kCarPathLinkCount; }

// A node's whole flag byte (link count in the low four bits); nothing when
// the node is outside the table or cannot be read.
std::optional<uint8_t> NodeFlagByte(int32_t node) {
  if (!IsNode(node)) return std::nullopt;
  const uintptr_t base = game::Resolve(game::Sym::PathNodes);
  if (!base) return std::nullopt;
  const uintptr_t at = base + static_cast<uintptr_t>(node) * kNodeEntrySize + 16;
  if (!game::IsReadableMemory(reinterpret_cast<const void*>(at), 1)) return std::nullopt;
  return game::ReadGame<uint8_t>(at);
}

// Another vehicle in the lane `laneOffset` metres to the car's right.
bool IsTargetLaneTaken(const CVehicle* car, float laneOffset) {
  const std::optional<game::PoolView> pool = game::ReadVehiclePool();
  if (!pool) return false;
  const PlanarAxis f = ForwardUnitXY(&car->entity);
  const game::RwV3d& c = car->entity.placement.pos;
  for (int32_t i = 0; i < pool->size; ++i) {
    const CVehicle* v = PoolVehicleAt(*pool, i);
    if (!v || v == car || !IsPresentEntity(&v->entity)) continue;
    const game::RwV3d& p = v->entity.placement.pos;
    if (!(std::fabs(p.z - c.z) <= kLaneHeight)) continue;
    const float dx = p.x - c.x, dy = p.y - c.y;
    const float along = dx * f.x + dy * f.y;
    const float right = dx * f.y - dy * f.x;
    if (std::isfinite(along) && std::isfinite(right) && along >= kLaneBehind && along <= kLaneAhead &&
        std::fabs(right - laneOffset) < kLaneSide)
      return true;
  }
  return false;
}

// Keeps the autopilot from moving the car into the lane of a cab coming up
// behind it, for every city car.
void PreventCutIn(int32_t slotIndex, CVehicle* car, const CarLaneState& lanes, float cur) {
  CityState& city = City();
  // shift is the sideways move from the current lane's centre to the planned next lane's centre.
  const float shift = LaneCentreOffset(lanes.nextLane, lanes.nextLink.lanesA, lanes.nextLink.lanesB) - cur;
  const CabTrack& cabs = city.cabTrack;
  const int32_t count = std::clamp(cabs.count, 0, static_cast<int32_t>(cabs.cabs.size()));
  // Only the first cab that qualifies is acted on; the function returns whether or not the lane
  // was replaced.
  for (int32_t k = 0; k < count; ++k) {
    const LaneFrame frame = CabRelation(cabs.cabs[static_cast<size_t>(k)], car);
    if (!frame.valid || !(frame.headingDot >= kCutInDot) || !(frame.ahead >= kCutInBehind) ||
        !(frame.ahead <= kCutInAhead) || !IsShiftTowardCab(frame.lateral, shift))
      continue;
    // The current lane is clamped to the next link's lanes. Example: lane 2 onto a 2-lane link
    // keeps lane 1.
    const int32_t keep = std::min(lanes.currentLane, lanes.lanesNext - 1);
    const float keepShift = LaneCentreOffset(keep, lanes.nextLink.lanesA, lanes.nextLink.lanesB) - cur;
    // The kept lane replaces the plan only when it differs from it, exists, is not itself a shift
    // toward the cab, and the autopilot accepts it.
    if (keep != lanes.nextLane && keep >= 0 && !IsShiftTowardCab(frame.lateral, keepShift) && SetNextLane(car, keep)) {
      ++city.counters.yieldCutInsPrevented;
      if (TakeYieldLine()) {
        const std::string tail = DescribeYieldRelation(slotIndex, car, frame);
        core::LogLine("City yield: stock lane change toward the cab cancelled%s", tail.c_str());
      }
    }
    return;
  }
}

struct TurnCandidate {
  int32_t node = -1;
  int32_t link = -1;
  int32_t direction = 0;
  int32_t lanesOut = 0;
  int32_t kind = 0;
};

}  // namespace

// A lateral of -0.8 or more counts the car as right of the cab's path, so a leftward (negative)
// shift is toward the cab; otherwise a rightward one is. Example: lateral 2 and shift -3.5 give
// true; shift 0.3 always gives false.
bool IsShiftTowardCab(float lateral, float shift) {
  if (!std::isfinite(lateral) || !std::isfinite(shift) || !(std::fabs(shift) >= kSmallestShift)) return false;
  return lateral >= kNearCabPath ? shift < 0.0f : shift > 0.0f;
}

bool PlanTurnOff(CVehicle* car, const CarLaneState& lanes, int32_t& kind) {
  const int32_t cur = car->currentNode, next = car->nextNode, prev = car->previousNode;
  // The previous, current and next nodes must be valid, and the current node must differ from the
  // other two.
  if (!IsNode(cur) || !IsNode(next) || !IsNode(prev) || cur == prev || cur == next) return false;
  const PathNodeLinks links = ReadPathNodeLinks(cur);
  // The link range must lie inside the connection table, and the node must be readable.
  if (links.count < kFewestJunctionLinks || links.first < 0 || links.first + links.count > kNodeConnectionCount ||
      !links.readable)
    return false;
  const std::optional<CityVec3> at = PathNodePosition(cur);
  const std::optional<CityVec3> from = PathNodePosition(prev);
  const std::optional<CityVec3> ahead = PathNodePosition(next);
  const std::optional<uint8_t> prevFlags = NodeFlagByte(prev);
  if (!at || !from || !ahead || !prevFlags) return false;
  const float ax = at->x - from->x, ay = at->y - from->y;
  // Only a car going straight across can be sent round the corner instead.
  if (ClassifyTurn(ax, ay, ahead->x - at->x, ahead->y - at->y) != 1) return false;

  // A node holds at most 15 links (the low four bits of its flag byte).
  std::array<TurnCandidate, 15> usable{};
  size_t usableCount = 0;
  for (int32_t k = links.first; k < links.first + links.count; ++k) {
    const int32_t o = ConnectionNeighbour(k);
    const int32_t l = ConnectionLink(k);
    // The node the car came from is never a turn-off.
    if (!IsNode(o) || !IsLink(l) || o == prev) continue;
    const CarPathLinkInfo link = ReadCarPathLink(l);
    if (!link.valid) continue;
    // Lane counts are taken by which end of the link the car is at. A link with no lanes in, or
    // none out, is skipped.
    const int32_t lanesIn = link.node == cur ? link.lanesB : link.lanesA;
    const int32_t lanesOut = o <= cur ? link.lanesA : link.lanesB;
    if (lanesIn == 0 || lanesOut < 1) continue;
    const std::optional<uint8_t> flags = NodeFlagByte(o);
    const std::optional<CityVec3> to = PathNodePosition(o);
    if (!flags || !to) continue;
    bool gains = false;
    // A neighbour that has any listed flag which the previous node lacks is skipped.
    for (uint8_t bit : kTurnFlags) gains = gains || ((*flags & bit) != 0 && (*prevFlags & bit) == 0);
    if (gains) continue;
    if (usableCount == usable.size()) break;
    // The direction is 1 when the neighbour's index is not above the current one, otherwise -1.
    usable[usableCount++] = {o, l, o <= cur ? 1 : -1, lanesOut, ClassifyTurn(ax, ay, to->x - at->x, to->y - at->y)};
  }

  // Right is tried first, and only from the outermost lane; left only from lane 0. A one-lane road
  // allows both. Only the first candidate of each kind is tried.
  const bool outermost = lanes.currentLane >= lanes.lanesCurrent - 1;
  const bool innermost = lanes.currentLane == 0;
  for (const int32_t wanted : {kTurnRight, kTurnLeft}) {
    if (wanted == kTurnRight ? !outermost : !innermost) continue;
    const auto end = usable.begin() + static_cast<std::ptrdiff_t>(usableCount);
    const auto it = std::find_if(usable.begin(), end, [&](const TurnCandidate& c) { return c.kind == wanted; });
    if (it == end) continue;
    // A right turn goes into the outermost lane out and a left turn into lane 0, both capped at
    // lane 3.
    const int32_t lane = wanted == kTurnRight ? std::max(it->lanesOut - 1, 0) : 0;
    const int32_t oldNode = car->nextNode, oldLink = car->nextLink;
    const int8_t oldDirection = car->nextDirection, oldLane = car->nextLane;
    car->nextNode = it->node;
    car->nextLink = it->link;
    car->nextDirection = static_cast<int8_t>(it->direction);
    car->nextLane = static_cast<int8_t>(std::min(lane, kHighestLane));
    if (RetimeCurve(car)) {
      kind = wanted;
      return true;
    }
    // The autopilot never keeps half a plan.
    car->nextNode = oldNode;
    car->nextLink = oldLink;
    car->nextDirection = oldDirection;
    car->nextLane = oldLane;
    // A refused plan ends the search, so left is not tried after a failed right.
    return false;
  }
  return false;
}

void ApplyCabYieldManoeuvre(int32_t slotIndex, CitySlot& slot, CVehicle* car, const LaneFrame* frame) {
  CityState& city = City();
  CarLaneState lanes = ReadCarLaneState(car);
  if (!lanes.valid) return;
  // The late check comes first, so a late car gets neither cut-in prevention nor a yield move.
  if (CurveProgress(car) > kLatestPick) {
    ++city.counters.yieldLatePicks;
    return;
  }
  const float cur = LaneCentreOffset(lanes.currentLane, lanes.currentLink.lanesA, lanes.currentLink.lanesB);
  // Applies to every city car with a planned lane change, whether it yields or not.
  if (lanes.nextLane != lanes.currentLane) PreventCutIn(slotIndex, car, lanes, cur);

  if (!frame || !(slot.yieldMode == 1 || slot.yieldMode == 2 || slot.yieldMode == 4) || slot.yieldLaneChangeMade)
    return;
  // Read again, since PreventCutIn may have changed the next lane.
  lanes = ReadCarLaneState(car);
  if (!lanes.valid) return;

  // A target outside 0..3 skips straight to the turn-off.
  const int32_t target = AdjacentLane(lanes.currentLane, lanes.lanesNext, slot.yieldSide);
  if (target >= 0 && target <= kHighestLane) {
    const float targetShift = LaneCentreOffset(target, lanes.nextLink.lanesA, lanes.nextLink.lanesB) - cur;
    // The target must not be toward the cab and must be free. It must also be already planned or
    // accepted by the autopilot.
    if (!IsShiftTowardCab(frame->lateral, targetShift) && !IsTargetLaneTaken(car, targetShift) &&
        (target == lanes.nextLane || SetNextLane(car, target))) {
      ++city.counters.yieldsLane;
      slot.yieldMode = 1;
      slot.yieldLaneChangeMade = true;
      slot.targetOffset = 0.0f;
      if (TakeYieldLine()) {
        const std::string tail = DescribeYieldRelation(slotIndex, car, *frame);
        core::LogLine("City yield: car lane change for the cab lane %d->%d of %d%s", lanes.currentLane, target,
                      lanes.lanesNext, tail.c_str());
      }
      return;
    }
  }

  int32_t kind = 0;
  if (PlanTurnOff(car, lanes, kind)) {
    ++city.counters.yieldsTurn;
    slot.yieldMode = 3;
    slot.targetOffset = 0.0f;
    if (TakeYieldLine()) {
      const std::string tail = DescribeYieldRelation(slotIndex, car, *frame);
      core::LogLine("City yield: car turns off %s for the cab%s", kind == kTurnRight ? "right" : "left", tail.c_str());
    }
  } else if (slot.yieldMode == 1) {
    slot.yieldMode = slot.yieldSide == 1 ? 2 : 4;
  }
}

}  // namespace city
