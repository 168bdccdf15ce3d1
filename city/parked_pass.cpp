/*
 * Handles a city car stuck behind a parked vehicle. HandleParkedObstacle runs each slot's
 * passState: 0 means no episode, 1 waiting behind, 2 passing at an offset. It returns a speed cap,
 * or infinity when it sets none. While waiting it picks a side at most every 400 ms, using
 * IsSideClear for world spheres and ground, and IsPassZoneTaken for vehicles projected 4 s ahead
 * and for peds. After 30 s unseen and far away it marks the slot held for the upkeep to give up.
 * EndPassEpisode restores the driving style and clears the episode.
 */
#include "city/parked_pass.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "city/lane_geometry.h"
#include "city/state.h"
#include "city/vehicles_ahead.h"
#include "club/local_player.h"
#include "core/log.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/code.h"
#include "game/functions.h"
#include "game/pool.h"

namespace city {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr uint32_t kCarEventLines = 60;
// A candidate must have stood still for at least 3 s to count as parked.
constexpr uint64_t kParkedMs = 3000;
// Two cars' half lengths: the gap is measured from centre to centre less
// this.
constexpr float kCarLengths = 5.0f;
// A wait starts once the gap is 25 m or less: centres 30 m apart give 30 − 5 = 25.
constexpr float kStartGap = 25.0f;
// A side is chosen only once the gap has closed to 8 m or less.
constexpr float kDecideGap = 8.0f;
constexpr uint64_t kDecideEveryMs = 400;
constexpr uint64_t kGiveUpMs = 30000;
constexpr float kFarPlayerSq = 625.0f;  // 25 m
// Used when there is no player ped, so the player counts as far away.
constexpr float kNoPlayerSq = 1e12f;
// Beyond the obstacle by its half length, a car length and a margin: passed.
constexpr float kPassedBeyond = 2.5f + 3.0f;
constexpr float kRoomBeside = 1.1f;  // beyond the obstacle's half width
constexpr float kPassMargin = 0.5f;
constexpr float kWidestPass = 3.5f;
constexpr float kZoneBeyond = 14.0f;
constexpr float kSideCheckLength = 15.0f;
// A pass is aborted only while the obstacle is more than 3 m ahead. Past that the car keeps going.
constexpr float kAbortBehind = 3.0f;
constexpr float kPassSpeed = 8.0f;  // m/s once out beside the obstacle
// Once the car has moved out 85% of the pass offset, it drives at kPassSpeed with no gap cap.
constexpr float kMovedOut = 0.85f;
constexpr int8_t kPassDrivingStyle = 3;
// The zone: how far behind the car it starts, how far apart in height
// things count, how many seconds of a vehicle's motion are looked ahead.
constexpr float kZoneBehind = -6.0f;
constexpr float kZoneHeight = 4.0f;
constexpr int32_t kZoneSeconds = 4;
constexpr float kVehicleBeside = 1.1f + 1.0f;
constexpr float kPedBeside = 1.9f;
// The side check: spheres a little out from the offset, ground under the
// wheels of that side.
constexpr float kSphereRadius = 0.75f;
constexpr float kSphereOut = 0.3f;
constexpr float kSphereHeight = 0.7f;
constexpr float kGroundOut = 0.9f;
constexpr float kHighestRide = 3.0f;
constexpr float kGroundStep = 0.3f;

// One cap of 60 lines covers every car-event log line in this file.
bool TakeCarEventLine(CityState& city) {
  if (city.logCounts.carEvents >= kCarEventLines) return false;
  ++city.logCounts.carEvents;
  return true;
}

bool IsTrackedCab(const CabTrack& cabs, const CVehicle* vehicle) {
  for (int32_t k = 0; k < cabs.count && k < static_cast<int32_t>(cabs.cabs.size()); ++k)
    if (cabs.cabs[static_cast<size_t>(k)].vehicle == vehicle) return true;
  return false;
}

bool IsParkedLike(const CVehicle* v) { return v->driver.raw == 0 && v->passengerCount == 0; }

// The side sphere meets everything solid but see-through things, the same
// as the spawn checks.
constexpr game::WorldTestFlags kSideSphereHits{true, true, true, true, true, false};

struct Along {
  float ahead = 0.0f;
  float lateral = 0.0f;
};
// Lateral is positive to the right, the same sign as in ComputeLaneFrame.
Along Relative(const game::RwV3d& origin, const PlanarAxis& f, float x, float y) {
  const float dx = x - origin.x, dy = y - origin.y;
  return {dx * f.x + dy * f.y, dx * f.y - dy * f.x};
}

// A saved style of -1 means there is nothing to restore.
void RestoreDrivingStyle(CitySlot& slot, CVehicle* car) {
  if (slot.savedDrivingStyle < 0) return;
  car->drivingStyle = static_cast<int8_t>(slot.savedDrivingStyle);
  slot.savedDrivingStyle = -1;
}

// The obstacle while its pool entry still holds it; null once the entry was
// freed or reused by another vehicle.
CVehicle* LiveObstacle(const CitySlot& slot) {
  if (!slot.obstacle || slot.obstacleHandle < 0) return nullptr;
  const std::optional<game::PoolView> pool = game::ReadVehiclePool();
  if (!pool) return nullptr;
  const uintptr_t entry = pool->Resolve(slot.obstacleHandle);
  return entry == reinterpret_cast<uintptr_t>(slot.obstacle) ? slot.obstacle : nullptr;
}

}  // namespace

// A NaN distance never allows a give-up. For example, 30 s of waiting at 26 m (676 > 625) while
// off screen allows it.
bool CanGiveUpWait(uint64_t elapsedMs, uint64_t limitMs, bool onScreen, float playerDistanceSq) {
  return elapsedMs >= limitMs && std::isfinite(playerDistanceSq) && playerDistanceSq > kFarPlayerSq && !onScreen;
}

// Does nothing outside an episode. The wait time is taken in 32-bit game milliseconds.
void EndPassEpisode(int32_t slotIndex, CitySlot& slot, CVehicle* car, const char* reason) {
  if (slot.passState == 0) return;
  CityState& city = City();
  if (slot.savedDrivingStyle >= 0) car->drivingStyle = static_cast<int8_t>(slot.savedDrivingStyle);
  if (TakeCarEventLine(city)) {
    const uint32_t waited = game::GameTimeMs() - static_cast<uint32_t>(slot.passStart);
    core::LogLine("City car pass ended (%s) slot=%d model=%d offset=%f waitedMs=%u", reason, slotIndex,
                  car->entity.modelIndex, static_cast<double>(slot.yieldOffset), waited);
  }
  slot.passState = 0;
  slot.savedDrivingStyle = -1;
  slot.obstacle = nullptr;
  slot.obstacleHandle = -1;
  slot.passOffset = 0.0f;
  slot.targetOffset = 0.0f;
}

// The zone runs from 6 m behind the car to length ahead, centred at offset. A vehicle is tested at
// its current position and then at each of the next 4 whole seconds of its velocity (moveSpeed ×
// 50 per second), within hw + 2.1 sideways. Peds count only if visible, collidable and on foot,
// within 1.9 m, at their current position.
bool IsPassZoneTaken(const CVehicle* car, float offset, float length, const CVehicle* obstacle) {
  const PlanarAxis f = ForwardUnitXY(&car->entity);
  const game::RwV3d& c = car->entity.placement.pos;
  if (const std::optional<game::PoolView> pool = game::ReadVehiclePool()) {
    for (int32_t i = 0; i < pool->size; ++i) {
      const CVehicle* v = PoolVehicleAt(*pool, i);
      if (!v || v == car || v == obstacle || !IsPresentEntity(&v->entity)) continue;
      const game::RwV3d& p = v->entity.placement.pos;
      // The negated test also skips a NaN height difference.
      if (!(std::fabs(p.z - c.z) <= kZoneHeight)) continue;
      float hw = 0.0f, hl = 0.0f;
      VehicleHalfExtents(v, hw, hl);
      const float vx = v->moveSpeed.x * 50.0f, vy = v->moveSpeed.y * 50.0f;
      for (int32_t t = 0; t <= kZoneSeconds; ++t) {
        const float ft = static_cast<float>(t);
        const Along a = Relative(c, f, p.x + ft * vx, p.y + ft * vy);
        if (std::isfinite(a.ahead) && std::isfinite(a.lateral) && a.ahead >= kZoneBehind && a.ahead <= length &&
            std::fabs(a.lateral - offset) < hw + kVehicleBeside)
          return true;
      }
    }
  }
  if (const std::optional<game::PoolView> peds = game::ReadPedPool()) {
    for (int32_t i = 0; i < peds->size; ++i) {
      const CPed* ped = PoolPedAt(*peds, i);
      if (!ped || !(ped->entity.flags52 & kEntityVisibleFlag) || !(ped->entity.flags51 & kEntityCollisionFlag) ||
          ped->inVehicle != 0)
        continue;
      const game::RwV3d& p = ped->entity.placement.pos;
      if (!(std::fabs(p.z - c.z) <= kZoneHeight)) continue;
      const Along a = Relative(c, f, p.x, p.y);
      if (std::isfinite(a.ahead) && std::isfinite(a.lateral) && a.ahead >= kZoneBehind && a.ahead <= length &&
          std::fabs(a.lateral - offset) < kPedBeside)
        return true;
    }
  }
  return false;
}

// The spheres sit 0.7 m above the car's centre, 0.3 m beyond the offset on its side. For length 15
// they fall every 2.5 m from -2 to 13, seven in all. The ground lines run 0.9 m out, from 1 m
// above to 2 m below the road base, and fail on any step beyond 0.3 m. For length 15 there are
// six, from -1.3 to 11.7.
bool IsSideClear(CVehicle* car, float offset, float length) {
  const PlanarAxis f = ForwardUnitXY(&car->entity);
  // The right-hand axis, matching the sign of Relative's lateral.
  const float rx = f.y, ry = -f.x;
  const float side = offset >= 0.0f ? 1.0f : -1.0f;
  const game::RwV3d c = car->entity.placement.pos;

  // Counted in whole steps, so the last sample does not drift with the sum.
  const float sphereStep = length <= 7.5f ? 2.25f : 2.5f;
  const float sphereOut = offset + kSphereOut * side;
  for (int32_t k = 0;; ++k) {
    const float s = -2.0f + static_cast<float>(k) * sphereStep;
    if (!(s <= length + 0.01f)) break;
    const game::RwV3d centre{c.x + s * f.x + sphereOut * rx, c.y + s * f.y + sphereOut * ry, c.z + kSphereHeight};
    if (game::SphereTestWorld(centre, kSphereRadius, &car->entity, kSideSphereHits)) return false;
  }

  const float height = game::VehicleHeightAboveRoad(car);
  // The road base is found only when the ride height is in (0, 3] m. Otherwise the side counts as
  // not clear.
  if (!std::isfinite(height) || !(height > 0.0f) || !(height <= kHighestRide)) return false;
  const float base = c.z - height;

  const float groundStep = length <= 7.5f ? 2.65f : 2.6f;
  const float groundEnd = std::max(length - 2.0f, 4.0f) + 0.01f;
  const float groundOut = offset + kGroundOut * side;
  for (int32_t k = 0;; ++k) {
    const float s = -1.3f + static_cast<float>(k) * groundStep;
    if (!(s <= groundEnd)) break;
    const game::RwV3d start{c.x + s * f.x + groundOut * rx, c.y + s * f.y + groundOut * ry, base + 1.0f};
    game::LineHit hit{};
    CEntity* ground = nullptr;
    if (!game::VerticalLineTest(start, base - 2.0f, hit, ground, game::WorldTestFlags{})) return false;
    const float step = base - hit.position.z;
    if (!std::isfinite(step) || step < -kGroundStep || step > kGroundStep) return false;
  }
  return true;
}

// An episode is ended, and infinity returned, when the car is not in the simple status or is
// yielding. An episode starts only with a candidate that is parked-like, not a tracked cab,
// standing for at least 3 s and close enough.
float HandleParkedObstacle(int32_t slotIndex, CitySlot& slot, CVehicle* car, CVehicle* candidate, float ahead,
                           float lateral) {
  CityState& city = City();
  const uint32_t now = game::GameTimeMs();
  const int32_t status = EntityStatus(&car->entity);
  if (status != kEntityStatusSimple || slot.yieldMode != 0) {
    EndPassEpisode(slotIndex, slot, car, status == kEntityStatusSimple ? "cab yield" : "physics");
    return kInfinity;
  }

  if (slot.passState == 0) {
    if (!candidate || IsTrackedCab(city.cabTrack, candidate) || !IsParkedLike(candidate) ||
        StandingTimeMs(candidate) < kParkedMs)
      return kInfinity;
    const float gap = ahead - kCarLengths;
    if (!(gap <= kStartGap)) return kInfinity;
    ++city.counters.obstacleWaits;
    slot.obstacle = candidate;
    const std::optional<game::PoolView> pool = game::ReadVehiclePool();
    // The handle lets LiveObstacle tell a freed or reused pool entry from the same obstacle.
    slot.obstacleHandle = pool ? pool->HandleOf(reinterpret_cast<uintptr_t>(candidate)) : -1;
    slot.passStart = now;
    slot.passState = 1;
    slot.nextPassCheck = 0;
    if (TakeCarEventLine(city))
      core::LogLine("City car waits behind a parked vehicle slot=%d model=%d obstacle=%d gap=%f lateral=%f", slotIndex,
                    car->entity.modelIndex, candidate->entity.modelIndex, static_cast<double>(gap),
                    static_cast<double>(lateral));
  }

  CVehicle* obstacle = LiveObstacle(slot);
  if (!obstacle) {
    EndPassEpisode(slotIndex, slot, car, "obstacle gone");
    return kInfinity;
  }
  // A standing time of 0 means the obstacle has moved.
  if (!IsParkedLike(obstacle) || StandingTimeMs(obstacle) == 0) {
    EndPassEpisode(slotIndex, slot, car, "obstacle moves");
    return kInfinity;
  }

  const PlanarAxis f = ForwardUnitXY(&car->entity);
  const game::RwV3d& o = obstacle->entity.placement.pos;
  const Along where = Relative(car->entity.placement.pos, f, o.x, o.y);
  float hw = 0.0f, hl = 0.0f;
  VehicleHalfExtents(obstacle, hw, hl);
  // The obstacle is passed once it lies behind by more than its half length plus 5.5 m: with hl
  // 2.5, once ahead < -8.
  if (std::isfinite(where.ahead) && where.ahead < -(hl + kPassedBeyond)) {
    ++city.counters.obstaclePasses;
    EndPassEpisode(slotIndex, slot, car, "passed");
    return kInfinity;
  }

  // Adding the current yield offset measures the obstacle from the car's lane line. The side
  // offsets subtract it again to get them relative to the car. For example, an obstacle with hw
  // 1.0 dead ahead gives right 2.6 and left -2.6; if both sides are free, right wins the tie.
  const float obstacleLateral = slot.yieldOffset + where.lateral;
  const float halfRoom = hw + kRoomBeside;
  // The zone reaches 14 m past the obstacle's far end.
  const float zone = hl + where.ahead + kZoneBeyond;

  // nextPassCheck is 0 at the start of an episode, so the first decision comes at once.
  if ((slot.nextPassCheck >> 32) == 0 && now >= slot.nextPassCheck) {
    slot.nextPassCheck = static_cast<uint64_t>(now) + kDecideEveryMs;
    const bool wasPassing = slot.passState == 2;
    if (slot.passState == 1 && where.ahead - kCarLengths <= kDecideGap) {
      const float right = obstacleLateral + halfRoom + kPassMargin;
      const float left = obstacleLateral - (halfRoom + kPassMargin);
      float choice = 0.0f;
      if (std::isfinite(obstacleLateral) && std::isfinite(halfRoom)) {
        const bool rightOk = right > 0.0f && right <= kWidestPass &&
                             IsSideClear(car, right - slot.yieldOffset, kSideCheckLength) &&
                             !IsPassZoneTaken(car, right - slot.yieldOffset, zone, obstacle);
        const bool leftOk = left < 0.0f && -left <= kWidestPass &&
                            IsSideClear(car, left - slot.yieldOffset, kSideCheckLength) &&
                            !IsPassZoneTaken(car, left - slot.yieldOffset, zone, obstacle);
        if (rightOk && leftOk)
          choice = std::fabs(right) <= std::fabs(left) ? right : left;
        else if (rightOk)
          choice = right;
        else if (leftOk)
          choice = left;
      }
      if (choice != 0.0f) {
        slot.passState = 2;
        slot.passOffset = choice;
        slot.targetOffset = choice;
        slot.savedDrivingStyle = car->drivingStyle;
        car->drivingStyle = kPassDrivingStyle;
        if (TakeCarEventLine(city))
          core::LogLine("City car passes a parked vehicle slot=%d model=%d obstacle=%d offset=%f obstacleLateral=%f",
                        slotIndex, car->entity.modelIndex, obstacle->entity.modelIndex, static_cast<double>(choice),
                        static_cast<double>(obstacleLateral));
      }
    }
    // A car that waited 30 s unseen and more than 25 m from the player is marked held. Slot in
    // city_traffic.cpp then parks it off the street.
    if (slot.passState == 1) {
      float playerSq = kNoPlayerSq;
      if (const CPed* player = club::GetLocalPlayerPed()) {
        const float dx = player->entity.placement.pos.x - car->entity.placement.pos.x;
        const float dy = player->entity.placement.pos.y - car->entity.placement.pos.y;
        playerSq = dx * dx + dy * dy;
      }
      const uint32_t waited = now - static_cast<uint32_t>(slot.passStart);
      if (CanGiveUpWait(waited, kGiveUpMs, game::IsEntityVisible(&car->entity), playerSq)) slot.held = true;
    }
    // Only a pass that began before this check is tested for abort, so a side chosen just now is
    // not tested twice.
    if (wasPassing && where.ahead > kAbortBehind &&
        IsPassZoneTaken(car, slot.passOffset - slot.yieldOffset, zone, obstacle)) {
      ++city.counters.passAborts;
      slot.passState = 1;
      slot.targetOffset = 0.0f;
      slot.passOffset = 0.0f;
      RestoreDrivingStyle(slot, car);
      if (TakeCarEventLine(city))
        core::LogLine("City car pass aborted (zone taken) slot=%d model=%d", slotIndex, car->entity.modelIndex);
    }
  }

  // The leader's speed is 0: at 9 m ahead the gap is 4, so g = 1 and the cap is sqrt(8) ≈ 2.8. At
  // 8 m ahead or less the cap is 0.
  const float cap = FollowSpeedCap(where.ahead - kCarLengths, 0.0f);
  if (slot.passState == 1) return cap;
  if (std::fabs(slot.yieldOffset) >= kMovedOut * std::fabs(slot.passOffset)) return kPassSpeed;
  return std::min(kPassSpeed, cap);
}

}  // namespace city
