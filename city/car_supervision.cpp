/*
 * Runs once per frame for a live city car and decides how fast it may drive and whether it should
 * leave the street. It first settles reversing, then tracks how long the car has been slow and
 * puts a stranded physics car back on its rails. Caps from the vehicle ahead, parked obstacles and
 * nearby cabs are combined into one speed cap, which is written into the cruise byte. Slot fields
 * keep state between frames: slowSince, holdStart, the hold and log-once marks, and followCap.
 * held is set when the car queues too long out of view, or blocks a waiting cab.
 */
#include "city/car_supervision.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "city/car_trace.h"
#include "city/stock_reverse.h"
#include "city/lane_geometry.h"
#include "city/parked_pass.h"
#include "city/rails.h"
#include "city/reverse_guard.h"
#include "city/state.h"
#include "city/vehicles_ahead.h"
#include "club/local_player.h"
#include "core/log.h"
#include "game/functions.h"
#include "game/pool.h"

namespace city {

namespace {

// kCarEventLines is one shared budget for every car event line, spent through TakeCarEventLine.
// Spared-car lines also have their own cap.
constexpr uint32_t kCarEventLines = 60;
constexpr uint32_t kSparedLines = 40;
// Speeds are in m/s, as PlanarSpeedMs gives them.
constexpr float kSlowSpeed = 0.5f;  // m/s
constexpr uint64_t kReRailEveryMs = 500;
constexpr uint64_t kReRailStillMs = 1500;
constexpr float kReRailUpZ = 0.95f;
constexpr float kReRailSpeed = 1.0f;
constexpr float kReRailAloneM = 5.0f;
constexpr float kReRailHeight = 4.0f;
constexpr float kBackwardSpeed = -1.0f;
constexpr uint64_t kWeaveMs = 4000;
constexpr int8_t kAvoidCars = 2;
constexpr float kCabHeight = 4.0f;
constexpr float kCabMovingSpeed = 1.0f;
constexpr float kCabHoldSide = 4.0f;
constexpr float kCabHoldBehind = -6.0f;
constexpr float kCabHoldAhead = 3.0f;
constexpr uint64_t kQueueGiveUpMs = 45000;
constexpr float kQueueFarSq = 625.0f;  // 25 m
constexpr float kCabFrontReach = 40.0f;
constexpr float kCabFrontSide = 3.0f;
constexpr uint64_t kStillForCabMs = 8000;
constexpr uint64_t kCabWaitMs = 5000;
// Squared distances are compared directly with dx² + dy². With no player, kNoPlayerSq counts as
// far away.
constexpr float kPlayerNearSq = 30.25f;  // 5.5 m
constexpr float kNoPlayerSq = 1e12f;

// Returns false once the shared budget is spent; otherwise it spends one line.
bool TakeCarEventLine(CityState& city) {
  if (city.logCounts.carEvents >= kCarEventLines) return false;
  ++city.logCounts.carEvents;
  return true;
}

int32_t StatusOf(const CVehicle* car) { return EntityStatus(&car->entity); }

// The distance to the nearest other vehicle within 4 m of height; 1e9 m
// squared's root when there is none.
float NearestOtherVehicle(const CVehicle* car) {
  float bestSq = 1e9f;
  const std::optional<game::PoolView> pool = game::ReadVehiclePool();
  if (pool) {
    const game::RwV3d& c = car->entity.placement.pos;
    for (int32_t i = 0; i < pool->size; ++i) {
      const CVehicle* v = PoolVehicleAt(*pool, i);
      if (!v || v == car || !IsPresentEntity(&v->entity)) continue;
      const game::RwV3d& p = v->entity.placement.pos;
      // Only vehicles within 4 m of height count, so cars on another level do not. The negation
      // also drops NaN heights.
      if (!(std::fabs(p.z - c.z) <= kReRailHeight)) continue;
      const float dx = p.x - c.x, dy = p.y - c.y;
      const float sq = dx * dx + dy * dy;
      if (sq < bestSq) bestSq = sq;
    }
  }
  return std::sqrt(bestSq);
}

LaneFrame CabFrame(const CabTrackRecord& cab, const CVehicle* car, float carSpeed) {
  const game::RwV3d& p = car->entity.placement.pos;
  // The car's forward is its placement.up. The cab's position, heading and speed are given to
  // ComputeLaneFrame together with the car's.
  const game::RwV3d& forward = car->entity.placement.up;
  return ComputeLaneFrame(cab.x, cab.y, cab.headingX, cab.headingY, cab.speed, p.x, p.y, forward.x, forward.y,
                          carSpeed);
}

}  // namespace

// For example, still 9 s, cab waiting 6 s, player 10 m away (100 > 30.25), in physics and off
// screen gives true. The same car on its rails gives false.
bool ShouldLeaveStreet(uint64_t stillMs, uint64_t cabWaitingMs, float playerDistanceSq, bool physics, bool onScreen) {
  return physics && !onScreen && stillMs >= kStillForCabMs && cabWaitingMs >= kCabWaitMs &&
         std::isfinite(playerDistanceSq) && playerDistanceSq > kPlayerNearSq;
}

void SuperviseCityCar(int32_t slotIndex, CitySlot& slot, CVehicle* car) {
  CityState& city = City();
  // Reversing is settled first, before the speed and status below are read.
  CancelStockReverse(slotIndex, slot, car, "after control");
  GuardedReverse(slotIndex, slot, car);

  const uint64_t now = game::GameTimeMs();
  const float speed = PlanarSpeedMs(car);
  if (speed < kSlowSpeed) {
    // 0 means not slow, so a stop starting at time 0 is stored as 1.
    if (slot.slowSince == 0) slot.slowSince = now != 0 ? now : 1;
  } else {
    slot.slowSince = 0;
  }

  // A car the physics pushed off its lane and left standing alone goes back
  // onto its rails; a car with company stays in physics so it can get out.
  if (StatusOf(car) == kEntityStatusPhysics && slot.nextReRailCheck <= now && slot.guard.reverseState == 0 &&
      slot.reverseCooldownUntil <= now) {
    // Checked at most every 500 ms. The re-rail also needs the car unreleased, out of any pass,
    // upright, under 1 m/s, still for 1.5 s, and 5 m from any other car.
    slot.nextReRailCheck = now + kReRailEveryMs;
    const float nearest = NearestOtherVehicle(car);
    const uint64_t stillMs = slot.slowSince != 0 ? now - slot.slowSince : 0;
    const float upZ = car->entity.placement.at.z;
    if (!slot.released && slot.passState == 0 && std::isfinite(upZ) && upZ >= kReRailUpZ && std::isfinite(speed) &&
        speed < kReRailSpeed && stillMs >= kReRailStillMs && nearest >= kReRailAloneM)
      ReRailCityCar(slotIndex, slot, car);
  }

  const PlanarAxis f = ForwardUnitXY(&car->entity);
  // moveSpeed is per 1/50 s, so ×50 gives m/s along the forward. Under −1 m/s counts as backwards
  // unless the guard is reversing, and backwardLogged limits counting to once per episode.
  const float along = (f.x * car->moveSpeed.x + f.y * car->moveSpeed.y) * 50.0f;
  const bool backwards = std::isfinite(along) && along < kBackwardSpeed && slot.guard.reverseState == 0;
  if (backwards && !slot.backwardLogged) {
    ++city.counters.backwardMoves;
    ++city.counters.cityReversing;
    if (TakeCarEventLine(city)) {
      const std::string hit = DescribeEntity(car->lastHitEntity.get());
      core::LogLine("City car moving backwards slot=%d model=%d status=%d along=%f gas=%f temp=%d lastHit=%s",
                    slotIndex, car->entity.modelIndex, StatusOf(car), static_cast<double>(along),
                    static_cast<double>(car->gasPedal), car->tempAction, hit.c_str());
    }
  }
  slot.backwardLogged = backwards;

  // A negative value means unset. The car's first cruise speed is kept as the base that caps may
  // only lower.
  if (slot.cruiseSpeed < 0) slot.cruiseSpeed = car->cruiseSpeed;

  const int32_t status = StatusOf(car);
  // Any other status ends a pass episode, and the cruise byte is left as it is.
  if (status != kEntityStatusSimple && status != kEntityStatusPhysics) {
    EndPassEpisode(slotIndex, slot, car, "status");
    return;
  }

  CVehicle* ahead = nullptr;
  float aheadDistance = 0.0f, aheadLateral = 0.0f;
  bool standingAhead = false;
  // In pass state 2 the slot's obstacle is ignored when looking ahead.
  const float followCap = FindVehicleAhead(car, ahead, aheadDistance, aheadLateral,
                                           slot.passState == 2 ? slot.obstacle : nullptr, &standingAhead);

  // Each frame with a standing car ahead extends the avoid-cars style by 4 s. It is counted and
  // logged only when a new window starts.
  if (standingAhead && status == kEntityStatusPhysics) {
    if (slot.weaveUntil <= now) {
      ++city.counters.avoidWeaves;
      if (TakeCarEventLine(city))
        core::LogLine("City car weaves round a standing car (AVOID_CARS) slot=%d model=%d", slotIndex,
                      car->entity.modelIndex);
    }
    slot.weaveUntil = now + kWeaveMs;
    car->drivingStyle = kAvoidCars;
  }

  const float obstacleCap =
      HandleParkedObstacle(slotIndex, slot, car, slot.passState != 0 ? nullptr : ahead, aheadDistance, aheadLateral);
  float cap = std::min(obstacleCap, followCap);

  const CabTrack& cabs = city.cabTrack;
  // The cab count is clamped to the array size, so a bad count cannot index past it.
  const int32_t cabCount = std::clamp(cabs.count, 0, static_cast<int32_t>(cabs.cabs.size()));
  const game::RwV3d& position = car->entity.placement.pos;
  bool holding = false;
  for (int32_t k = 0; k < cabCount; ++k) {
    const CabTrackRecord& cab = cabs.cabs[static_cast<size_t>(k)];
    if (std::fabs(cab.z - position.z) > kCabHeight) continue;
    const LaneFrame frame = CabFrame(cab, car, speed);
    // The car holds for the first cab within 4 m of height that is moving at 1 m/s or more in the
    // same direction, and lies under 4 m to the side and between 6 m behind and 3 m ahead.
    if (!frame.valid || frame.headingDot < 0.0f || !(cab.speed >= kCabMovingSpeed) ||
        !(std::fabs(frame.lateral) < kCabHoldSide) || frame.ahead < kCabHoldBehind || frame.ahead > kCabHoldAhead)
      continue;
    // Beside or just behind a moving cab: stay put so the cab is never cut
    // off by a city car pulling alongside.
    cap = 0.0f;
    holding = true;
    if (!slot.holdingByCab) {
      ++city.counters.cabHolds;
      if (TakeCarEventLine(city))
        core::LogLine(
            "City car holds next to the cab slot=%d model=%d status=%d ahead=%f lateral=%f speed=%f cabSpeed=%f",
            slotIndex, car->entity.modelIndex, status, static_cast<double>(frame.ahead),
            static_cast<double>(frame.lateral), static_cast<double>(speed), static_cast<double>(cab.speed));
    }
    break;
  }
  slot.holdingByCab = holding;

  float playerSq = kNoPlayerSq;
  if (const CPed* player = club::GetLocalPlayerPed()) {
    const float dx = player->entity.placement.pos.x - position.x, dy = player->entity.placement.pos.y - position.y;
    playerSq = dx * dx + dy * dy;
  }
  std::optional<bool> onScreenKnown;
  // Visibility is asked at most once per call, and only where a check needs it.
  const auto onScreen = [&] {
    if (!onScreenKnown) onScreenKnown = game::IsEntityVisible(&car->entity);
    return *onScreenKnown;
  };

  // Only outside a pass. A slow or capped car starts holdStart, from slowSince when set. After 45
  // s, with the player beyond 25 m and the car off screen, the slot is marked held. holdStart
  // resets only when the car moves freely.
  if (cap < kSlowSpeed || slot.slowSince != 0) {
    if (slot.passState == 0) {
      if (slot.holdStart == 0) slot.holdStart = slot.slowSince != 0 ? slot.slowSince : (now != 0 ? now : 1);
      if (now - slot.holdStart >= kQueueGiveUpMs && std::isfinite(playerSq) && playerSq > kQueueFarSq && !onScreen())
        slot.held = true;
    }
  } else if (slot.passState == 0) {
    slot.holdStart = 0;
  }

  // A still car in front of a waiting cab leaves only when the cab is up to 40 m ahead and under 3
  // m to the side, the car has been still 8 s, the cab has waited 5 s and the player is beyond 5.5
  // m. It must also be in physics and off screen; otherwise it is spared and logged once per stop.
  if (slot.slowSince != 0 && !slot.held) {
    const bool physics = status == kEntityStatusPhysics;
    const uint64_t stillMs = now - slot.slowSince;
    for (int32_t k = 0; k < cabCount; ++k) {
      const CabTrackRecord& cab = cabs.cabs[static_cast<size_t>(k)];
      const LaneFrame frame = CabFrame(cab, car, speed);
      const bool inFront = std::isfinite(frame.ahead) && std::isfinite(frame.lateral) && frame.ahead > 0.0f &&
                           frame.ahead <= kCabFrontReach && std::fabs(frame.lateral) < kCabFrontSide &&
                           frame.headingDot >= 0.0f;
      if (!inFront || stillMs < kStillForCabMs || cab.waiting < kCabWaitMs || !std::isfinite(playerSq) ||
          !(playerSq > kPlayerNearSq))
        continue;
      if (!ShouldLeaveStreet(stillMs, cab.waiting, playerSq, physics, onScreen())) {
        // On its rails or in view the car stays; say so once per stop.
        if (slot.sparedWaitMark != slot.slowSince) {
          slot.sparedWaitMark = slot.slowSince;
          ++city.counters.cabWaitSpared;
          if (city.counters.cabWaitSpared <= kSparedLines && TakeCarEventLine(city))
            core::LogLine(
                "City car waits in front of a waiting cab and stays (v4.16: %s) slot=%d model=%d status=%d ahead=%f "
                "onScreen=%d",
                physics ? "in view" : "on its rails", slotIndex, car->entity.modelIndex, status,
                static_cast<double>(frame.ahead), onScreen() ? 1 : 0);
        }
        continue;
      }
      ++city.counters.cabWaitGiveups;
      slot.held = true;
      if (TakeCarEventLine(city))
        core::LogLine(
            "City car blocks a waiting cab: leaves the street slot=%d model=%d status=%d ahead=%f lateral=%f "
            "cabWaitingMs=%u",
            slotIndex, car->entity.modelIndex, status, static_cast<double>(frame.ahead),
            static_cast<double>(frame.lateral), cab.waiting);
      break;
    }
  }

  // The cap (m/s) goes into the cruise byte as it is. Compared as a float
  // first: with nothing ahead it is +infinity, which no integer holds.
  const int32_t base = std::max(slot.cruiseSpeed, 0);
  int32_t cruise = base;
  if (!std::isnan(cap)) {
    const float floor = std::max(cap, 0.0f);
    if (floor < static_cast<float>(base)) cruise = static_cast<int32_t>(floor);
  }
  if (cruise < slot.cruiseSpeed) {
    if (slot.followCap < 0) ++city.counters.followHolds;
    slot.followCap = cruise;
  } else {
    slot.followCap = -1;
  }
  car->cruiseSpeed = static_cast<uint8_t>(cruise);
}

}  // namespace city
