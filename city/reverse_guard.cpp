/*
 * Decides and carries out a short, guarded reverse for a city car that stands blocked in front.
 * GuardedReverse runs once per control step. It reads the car's status, speed and slot flags, and
 * refreshes the cached front-blocker and rear-clearance scans at most every 200 ms. It then feeds
 * a ReverseInputs to ReverseGuardVerdict, whose verdict it acts on through the car's temp action,
 * physics status, speed and the slot's cooldowns. AbortReverseOnRelease is the only other path
 * that ends a running reverse, and log lines from both are capped through a shared per-city count.
 */
#include "city/reverse_guard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "bounce/scenery_ground.h"
#include "city/lane_geometry.h"
#include "city/car_trace.h"
#include "city/state.h"
#include "city/vehicles_ahead.h"
#include "club/local_player.h"
#include "core/log.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/functions.h"
#include "game/pool.h"

namespace city {

namespace {

// (start, end, collision point out, entity out, buildings, vehicles, peds,
// objects, dummies, see-through, ignore camera, shoot-through): whether
// anything was hit. The taxi calls the same query the same way.
using LineOfSightSignature = bool(const game::RwV3d*, const game::RwV3d*, bounce::GroundTraceHit*,
                                  game::Ptr32<CEntity>*, bool, bool, bool, bool, bool, bool, bool, bool);

// Most reverse log lines written per city; the counters keep counting after the cap is reached.
constexpr uint32_t kReverseLines = 150;
constexpr uint64_t kBlockedMs = 3000;
constexpr uint64_t kReverseMs = 5000;
constexpr uint64_t kAfterReverseMs = 3000;
constexpr uint64_t kFreeResetMs = 10000;
constexpr uint64_t kScanEveryMs = 200;
constexpr uint64_t kNoReRailAfterStartMs = 11000;
constexpr uint64_t kNoReRailAfterEndMs = 6000;
constexpr uint64_t kWeaveMs = 4000;
// Length of the temp action set at a start or a stop; an abort holds its wait for kAbortWaitMs
// instead.
constexpr uint32_t kTempActionMs = 300;
constexpr uint32_t kAbortWaitMs = 700;
constexpr float kReverseMetres = 3.9f;
constexpr float kSpellResetMetres = 8.0f;
constexpr float kForwardMetresCap = 1000000.0f;
constexpr float kSlowSpeed = 0.5f;
constexpr float kMaxBacking = 2.0f;  // m/s
constexpr float kUprightZ = 0.9f;
constexpr float kBackReach = 4.0f;
constexpr int32_t kTriesPerSpell = 2;
constexpr float kScanHeight = 3.0f;
// Squared reaches: 400 is 20 m for vehicles and 225 is 15 m for peds.
constexpr float kFrontVehicleReachSq = 400.0f;
constexpr float kFrontPedReachSq = 225.0f;
constexpr float kPedHalf = 0.4f;
// The corridor tests measure from a car of the default half length.
constexpr float kDefaultHalfLength = 2.5f;
constexpr int8_t kTempActionNone = 0;
constexpr int8_t kTempActionWait = 1;
constexpr int8_t kTempActionReverse = 2;
constexpr int8_t kAvoidCars = 2;

// Only NaN fails, so infinities count as numbers here.
bool IsNumber(float v) { return !std::isnan(v); }

// Returns true and uses up one line while the count is under kReverseLines.
bool TakeReverseLine(CityState& city) {
  if (city.logCounts.reverses >= kReverseLines) return false;
  ++city.logCounts.reverses;
  return true;
}

float RawPlanarSpeed(const game::RwV3d& m) { return std::sqrt(m.x * m.x + m.y * m.y) * 50.0f; }

// Divides the game's step by 50 to get seconds; an unresolved or unreadable symbol or a non-finite
// value gives 0, which makes ReverseGuardVerdict skip its speed integration.
float GameTimeStepSeconds() {
  const uintptr_t at = game::Resolve(game::Sym::TimerTimeStep);
  if (!at || !game::IsMemoryRangeReadable(reinterpret_cast<const void*>(at), sizeof(float))) return 0.0f;
  const float step = game::ReadGame<float>(at) / 50.0f;
  return std::isfinite(step) ? std::clamp(step, 0.0f, 0.1f) : 0.0f;
}

// Only the first count entries are live, and the vector size also bounds the loop so a larger
// count cannot index past it.
bool IsTrackedCab(const CVehicle* vehicle) {
  const CabTrack& cabs = City().cabTrack;
  for (int32_t k = 0; k < cabs.count && k < static_cast<int32_t>(cabs.cabs.size()); ++k)
    if (cabs.cabs[static_cast<size_t>(k)].vehicle == vehicle) return true;
  return false;
}

// Another city car driving on its rails: it moves on by itself.
bool IsRailedCityCar(const CVehicle* vehicle) {
  // Only a car in simple status with a driver, held by a slot that is neither parked nor released,
  // qualifies.
  if (EntityStatus(&vehicle->entity) != kEntityStatusSimple || !vehicle->driver) return false;
  for (const CitySlot& slot : City().CitySlots)
    if (slot.car == vehicle && !slot.parked && !slot.released) return true;
  return false;
}

// A ped counts when visible, on foot and with collision on.
bool IsPresentPed(const CPed* ped) {
  return (ped->entity.flags52 & kEntityVisibleFlag) != 0 && !ped->inVehicle &&
         (ped->entity.flags51 & kEntityCollisionFlag) != 0;
}

// The car's axes in the ground plane and where another point lies on them.
struct CarFrame {
  PlanarAxis f;
  float rightX = 0.0f, rightY = 0.0f;
  game::RwV3d origin{};
  float halfLength = kDefaultHalfLength;

  // The right axis is forward turned a quarter turn clockwise: forward (0,1) gives right (1,0).
  explicit CarFrame(const CVehicle* car) : f(ForwardUnitXY(&car->entity)), origin(car->entity.placement.pos) {
    rightX = f.y;
    rightY = -f.x;
    float halfWidth = 0.0f;
    // halfLength starts at the default and is handed to VehicleHalfExtents; the half width is not
    // kept.
    VehicleHalfExtents(car, halfWidth, halfLength);
  }
  // Ahead and Lateral project the ground-plane offset onto forward and right; Near also requires
  // the heights to be within 3 m.
  float Ahead(const game::RwV3d& p) const { return (p.x - origin.x) * f.x + (p.y - origin.y) * f.y; }
  float Lateral(const game::RwV3d& p) const { return (p.x - origin.x) * rightX + (p.y - origin.y) * rightY; }
  bool Near(const game::RwV3d& p, float reachSq) const {
    const float dx = p.x - origin.x, dy = p.y - origin.y;
    return std::fabs(p.z - origin.z) <= kScanHeight && dx * dx + dy * dy <= reachSq;
  }
};

// Keeps both the running total and the single longest reverse.
void AddReverseMetres(CityCounters& c, float metres) {
  c.guardedReverseMetres += metres;
  c.guardedReverseMaxMetres = std::max(c.guardedReverseMaxMetres, metres);
}

}  // namespace

// State 1 means reversing, and anything else means watching for a block. Every return in state 1
// other than kReverseNothing puts the guard back to 0.
int32_t ReverseGuardVerdict(ReverseGuard& g, const ReverseInputs& in) {
  if (g.reverseState == 1) {
    // A measured distance wins when given; max keeps it from shrinking if the car drifts back
    // toward its start point. Otherwise backward speed times the step is added up.
    if (IsNumber(in.distance) && in.distance >= 0.0f) {
      g.reversedMetres = std::max(g.reversedMetres, in.distance);
    } else if (IsNumber(in.along) && IsNumber(in.timeStep) && in.along < 0.0f && in.timeStep > 0.0f) {
      g.reversedMetres += in.timeStep * std::fabs(in.along);
    }
    const char* reason = nullptr;
    int32_t verdict = kReverseNothing;
    // Abort reasons are tested before the stop reasons, so contact or a blocked rear wins even on
    // the step the distance is reached.
    if (!in.allowed) {
      reason = "not allowed";
      verdict = kReverseAbort;
    } else if (in.contact) {
      reason = "contact";
      verdict = kReverseAbort;
    } else if (!in.clearBehind) {
      reason = "something behind";
      verdict = kReverseAbort;
    } else if (g.reversedMetres >= kReverseMetres) {
      reason = "distance";
      verdict = kReverseStop;
    } else if (in.now - g.reverseStart >= kReverseMs) {
      reason = "time";
      verdict = kReverseStop;
    } else {
      return kReverseNothing;
    }
    // Leaving a reverse sets a 3 s pause before the next start (a stop at 20000 ms allows the next
    // at 23000). It also clears the blocked timer, so a fresh 3 s block must build up again.
    g.reverseReason = reason;
    g.reverseState = 0;
    g.nextReverseAt = in.now + kAfterReverseMs;
    g.forwardMetres = 0.0f;
    g.blockedSince = 0;
    return verdict;
  }

  // Only forward motion counts toward the 8 m that ends a spell.
  if (IsNumber(in.along) && IsNumber(in.timeStep) && in.along > 0.0f && in.timeStep > 0.0f)
    g.forwardMetres = std::min(g.forwardMetres + in.timeStep * in.along, kForwardMetresCap);
  // A spell ends once the car got going again: 8 m driven or 10 s free.
  if (g.forwardMetres >= kSpellResetMetres) {
    g.reverseTries = 0;
    g.refusalReported = false;
    g.forwardMetres = 0.0f;
  }
  if (!in.blockedInFront) {
    // 0 means unset, so a time of 0 is stored as 1.
    if (g.freeSince == 0) g.freeSince = in.now != 0 ? in.now : 1;
    if (in.now - g.freeSince >= kFreeResetMs) {
      g.reverseTries = 0;
      g.refusalReported = false;
    }
  } else {
    g.freeSince = 0;
  }
  const bool slow = IsNumber(in.speed) && in.speed < kSlowSpeed;
  // Not allowed, not blocked, or not slow (a NaN speed is not slow) clears the blocked timer.
  if (!(in.allowed && in.blockedInFront && slow)) {
    g.blockedSince = 0;
    return kReverseNothing;
  }
  // The first blocked step only records when the block began.
  if (g.blockedSince == 0) {
    g.blockedSince = in.now != 0 ? in.now : 1;
    return kReverseNothing;
  }
  // Blocked from 1000 ms, a start is possible from 4000 ms, provided the post-reverse pause is
  // over and fewer than 2 tries were made this spell.
  if (in.now - g.blockedSince < kBlockedMs || in.now < g.nextReverseAt || g.reverseTries >= kTriesPerSpell)
    return kReverseNothing;
  if (in.clearBehind) {
    g.reverseState = 1;
    g.reverseStart = in.now;
    ++g.reverseTries;
    g.reversedMetres = 0.0f;
    g.refusalReported = false;
    g.reverseReason = "blocked in front";
    return kReverseStart;
  }
  // A refusal is returned once per spell; it is rearmed when a reverse starts or the spell ends.
  if (!g.refusalReported) {
    g.refusalReported = true;
    g.reverseReason = "something behind";
    return kReverseRefused;
  }
  return kReverseNothing;
}

bool IsInFrontCorridor(float ahead, float lateral, float otherHalfLength, float otherHalfWidth) {
  if (!std::isfinite(ahead) || !std::isfinite(lateral) || !std::isfinite(otherHalfLength) ||
      !std::isfinite(otherHalfWidth))
    return false;
  // The gap is measured from a default car's nose: another car with half length 2.5 at 10 m ahead
  // leaves 5 m, within the 6 m limit. The sideways margin is the other's half width plus 1.4 m.
  return ahead > 0.0f && ahead - 2.5f - otherHalfLength <= 6.0f && std::fabs(lateral) < otherHalfWidth + 1.4f;
}

bool IsInReverseCorridor(float ahead, float lateral, float otherHalfLength, float otherHalfWidth, float reach) {
  if (!std::isfinite(ahead) || !std::isfinite(lateral) || !std::isfinite(otherHalfLength) ||
      !std::isfinite(otherHalfWidth) || !std::isfinite(reach))
    return false;
  // Behind, the gap limit grows with reach: with reach 4, a car of half length 2.5 at -10 leaves 5
  // m, within the 6 m limit. The sideways margin is the other's half width plus 1.7 m.
  return ahead < 0.0f && -ahead - 2.5f - otherHalfLength <= std::max(reach, 0.0f) + 2.0f &&
         std::fabs(lateral) < otherHalfWidth + 1.7f;
}

bool IsInReversePath(float ahead, float lateral, float velocityAhead, float velocityLateral, float otherHalfLength,
                     float otherHalfWidth, float reach) {
  if (IsInReverseCorridor(ahead, lateral, otherHalfLength, otherHalfWidth, reach)) return true;
  // 0.04 is 0.2 m/s squared; a NaN velocity also fails here.
  if (!IsNumber(velocityAhead) || !IsNumber(velocityLateral) ||
      !(velocityAhead * velocityAhead + velocityLateral * velocityLateral >= 0.04f))
    return false;
  // Samples the predicted position at 0.25 s to 2 s in eight steps.
  for (int32_t k = 1; k <= 8; ++k) {
    const float t = 0.25f * static_cast<float>(k);
    if (IsInReverseCorridor(ahead + t * velocityAhead, lateral + t * velocityLateral, otherHalfLength, otherHalfWidth,
                            reach))
      return true;
  }
  return false;
}

bool HitsWallAlongCar(const CVehicle* car, float from, float to) {
  const CarFrame c(car);
  const auto at = static_cast<game::GameAddr>(game::Resolve(game::Sym::LineOfSightQuery));
  // An unresolved query reads as no wall.
  if (at == 0) return false;
  // Three lines across the car at two heights give six queries; the first hit that counts ends the
  // search.
  for (const float offset : {-0.7f, 0.0f, 0.7f}) {
    for (const float height : {0.0f, 0.6f}) {
      const float sx = c.origin.x + c.rightX * offset, sy = c.origin.y + c.rightY * offset;
      const game::RwV3d start{sx + c.f.x * from, sy + c.f.y * from, c.origin.z + height};
      const game::RwV3d end{sx + c.f.x * to, sy + c.f.y * to, c.origin.z + height};
      bounce::GroundTraceHit point{};
      game::Ptr32<CEntity> entity{};
      // Per the signature, buildings, objects and dummies are tested, while vehicles and peds are
      // not.
      if (!game::CallGame<LineOfSightSignature>(at, &start, &end, &point, &entity, true, false, false, true, true,
                                                false, false, false))
        continue;
      // The ground and kerbs are no wall; nor are the game's small street
      // objects of models 240 to 249.
      if (!(std::fabs(point.normal.z) < 0.6f)) continue;
      if (entity) {
        const CEntity* e = entity.get();
        // An entity that cannot be read is passed over rather than taken as a wall.
        if (!game::IsMemoryRangeReadable(e, sizeof(CEntity))) continue;
        if (e->modelIndex >= 240 && e->modelIndex <= 249) continue;
      }
      return true;
    }
  }
  return false;
}

void DropBackwardVelocity(CVehicle* car) {
  const PlanarAxis f = ForwardUnitXY(&car->entity);
  const float along = car->moveSpeed.x * f.x + car->moveSpeed.y * f.y;
  // Only backward motion is removed; the sideways part stays. With forward (1,0), a move of
  // (-0.02, 0.01) becomes (0, 0.01).
  if (!(along < 0.0f)) return;
  car->moveSpeed.x -= along * f.x;
  car->moveSpeed.y -= along * f.y;
}

// Tests vehicles, then peds, then walls; the first match fills text and isVehicle.
bool ClassifyBlockerAhead(const CVehicle* car, std::string& text, bool& isVehicle) {
  const CarFrame c(car);
  // Subtracting shift from ahead makes the corridor's built-in 2.5 m match this car's real half
  // length.
  const float shift = c.halfLength - kDefaultHalfLength;
  char line[160];
  if (const std::optional<game::PoolView> pool = game::ReadVehiclePool()) {
    for (int32_t i = 0; i < pool->size; ++i) {
      const CVehicle* v = PoolVehicleAt(*pool, i);
      if (!v || v == car || !IsPresentEntity(&v->entity)) continue;
      const game::RwV3d& p = v->entity.placement.pos;
      if (!c.Near(p, kFrontVehicleReachSq)) continue;
      float hw = 0.0f, hl = 0.0f;
      VehicleHalfExtents(v, hw, hl);
      const float ahead = c.Ahead(p);
      if (!IsInFrontCorridor(ahead - shift, c.Lateral(p), hl, hw)) continue;
      // Cabs and railed city cars are skipped because they move off by themselves. Any other
      // vehicle must be slow and must have stood at least 3 s.
      if (IsTrackedCab(v) || IsRailedCityCar(v)) continue;
      if (!(RawPlanarSpeed(v->moveSpeed) < kSlowSpeed) || StandingTimeMs(v) < kBlockedMs) continue;
      const CPed* player = club::GetLocalPlayerPed();
      const bool players = player && (v->driver.get() == player || (player->inVehicle && player->vehicle.get() == v));
      const char* kind = players ? "player's vehicle" : v->driver ? "standing vehicle" : "parked vehicle";
      // The gap is the distance from nose to tail: ahead less both half lengths.
      std::snprintf(line, sizeof line, "%s model=%d gap=%f", kind, v->entity.modelIndex,
                    static_cast<double>(ahead - c.halfLength - hl));
      text = line;
      isVehicle = true;
      return true;
    }
  }
  if (const std::optional<game::PoolView> pool = game::ReadPedPool()) {
    for (int32_t i = 0; i < pool->size; ++i) {
      const CPed* ped = PoolPedAt(*pool, i);
      // Dying and dead peds are not blockers.
      if (!ped || !IsPresentPed(ped) || ped->pedState == kPedStateDie || ped->pedState == kPedStateDead) continue;
      const game::RwV3d& p = ped->entity.placement.pos;
      if (!c.Near(p, kFrontPedReachSq)) continue;
      const float ahead = c.Ahead(p);
      if (!IsInFrontCorridor(ahead - shift, c.Lateral(p), kPedHalf, kPedHalf)) continue;
      if (!(RawPlanarSpeed(ped->moveSpeed) < kSlowSpeed)) continue;
      const bool player = ped == club::GetLocalPlayerPed();
      std::snprintf(line, sizeof line, "%s model=%d gap=%f", player ? "player" : "ped", ped->entity.modelIndex,
                    static_cast<double>(ahead - c.halfLength - kPedHalf));
      text = line;
      isVehicle = false;
      return true;
    }
  }
  // Checks from 0.2 m inside the front to 1.5 m past it.
  if (HitsWallAlongCar(car, c.halfLength - 0.2f, c.halfLength + 1.5f)) {
    text = "object/wall";
    isVehicle = false;
    return true;
  }
  return false;
}

// Returns false at the first vehicle or ped in the path, before any wall test.
bool ScanBehindCityCar(const CVehicle* car, float reach) {
  const CarFrame c(car);
  const float shift = c.halfLength - kDefaultHalfLength;
  // The search radius covers the corridor plus 40 m; a half length of 2.5 with reach 4 gives 48.5
  // m.
  const float range = c.halfLength + reach + 2.0f + 40.0f;
  const float rangeSq = range * range;
  const auto inPath = [&](const game::RwV3d& p, const game::RwV3d& move, float hl, float hw) {
    // Velocities are scaled by 50 to m/s so that IsInReversePath's 0.25 s samples are in metres.
    const float vf = (move.x * c.f.x + move.y * c.f.y) * 50.0f;
    const float vr = (move.x * c.rightX + move.y * c.rightY) * 50.0f;
    // Adding shift measures behind from the real tail: for a half length of 3, a point at -10
    // becomes -9.5, so the gap is 10 - 3 - hl.
    return IsInReversePath(c.Ahead(p) + shift, c.Lateral(p), vf, vr, hl, hw, reach);
  };
  if (const std::optional<game::PoolView> pool = game::ReadVehiclePool()) {
    for (int32_t i = 0; i < pool->size; ++i) {
      const CVehicle* v = PoolVehicleAt(*pool, i);
      // Unlike the front scan, cabs and railed city cars count here too.
      if (!v || v == car || !IsPresentEntity(&v->entity)) continue;
      if (!c.Near(v->entity.placement.pos, rangeSq)) continue;
      float hw = 0.0f, hl = 0.0f;
      VehicleHalfExtents(v, hw, hl);
      if (inPath(v->entity.placement.pos, v->moveSpeed, hl, hw)) return false;
    }
  }
  if (const std::optional<game::PoolView> pool = game::ReadPedPool()) {
    for (int32_t i = 0; i < pool->size; ++i) {
      const CPed* ped = PoolPedAt(*pool, i);
      if (!ped || !IsPresentPed(ped) || !c.Near(ped->entity.placement.pos, rangeSq)) continue;
      if (inPath(ped->entity.placement.pos, ped->moveSpeed, kPedHalf, kPedHalf)) return false;
    }
  }
  // Checks from 0.2 m inside the rear to reach + 2 m past it.
  return !HitsWallAlongCar(car, -(c.halfLength - 0.2f), -(c.halfLength + reach + 2.0f));
}

void GuardedReverse(int32_t slotIndex, CitySlot& slot, CVehicle* car) {
  CityState& city = City();
  ReverseGuard& g = slot.guard;
  const uint64_t now = game::GameTimeMs();
  const PlanarAxis f = ForwardUnitXY(&car->entity);
  // Forward speed in m/s, negative when backing.
  const float along = (f.x * car->moveSpeed.x + f.y * car->moveSpeed.y) * 50.0f;
  const float speed = PlanarSpeedMs(car);
  const int32_t status = EntityStatus(&car->entity);

  // The car must not be released, must be simple or physics, and must be upright (up vector z at
  // least 0.9).
  bool allowed = !slot.released && (status == kEntityStatusSimple || status == kEntityStatusPhysics) &&
                 car->entity.placement.at.z >= kUprightZ;
  if (allowed) {
    // Once reversing, only physics status keeps the reverse allowed. Before a start, the slot must
    // not be passing, yielding, offset or held by a cab.
    allowed = g.reverseState == 1 ? status == kEntityStatusPhysics
                                  : slot.passState == 0 && slot.yieldMode == 0 && std::fabs(slot.yieldOffset) < 0.01f &&
                                        !slot.holdingByCab;
  }
  const bool contact = slot.contactWhileReversing;
  // The contact flag is consumed each step, so one contact aborts at most once.
  slot.contactWhileReversing = false;

  ReverseInputs in;
  in.now = now;
  in.speed = speed;
  in.along = along;
  in.timeStep = GameTimeStepSeconds();
  in.allowed = allowed;
  in.contact = contact;
  const game::RwV3d& p = car->entity.placement.pos;
  // While reversing, the rear is rescanned every step with the reach shrinking as the car backs:
  // after 1.5 m the reach is 2.5 m.
  if (g.reverseState == 1) {
    const float dx = p.x - slot.reverseStartPosition.x, dy = p.y - slot.reverseStartPosition.y;
    in.distance = std::sqrt(dx * dx + dy * dy);
    in.blockedInFront = true;
    in.clearBehind = ScanBehindCityCar(car, std::max(kBackReach - in.distance, 0.0f));
  } else if (allowed && speed < kSlowSpeed) {
    if (slot.nextBlockerScan <= now) {
      slot.nextBlockerScan = now + kScanEveryMs;
      slot.blockedInFront = ClassifyBlockerAhead(car, slot.blockerText, slot.blockerIsVehicle);
    }
    in.blockedInFront = slot.blockedInFront;
    // The rear is only scanned once the car has been blocked for 3 s, and then at most every 200
    // ms.
    if (in.blockedInFront && g.blockedSince != 0 && now - g.blockedSince >= kBlockedMs && slot.nextClearScan <= now) {
      slot.nextClearScan = now + kScanEveryMs;
      slot.clearBehind = ScanBehindCityCar(car, kBackReach);
    }
    in.clearBehind = slot.clearBehind;
  } else {
    // Zeroing nextBlockerScan makes the next slow step scan at once; clearBehind passes on its
    // cached value.
    slot.blockedInFront = false;
    slot.nextBlockerScan = 0;
    in.blockedInFront = false;
    in.clearBehind = slot.clearBehind;
  }

  const int32_t verdict = ReverseGuardVerdict(g, in);
  const auto gameMs = static_cast<uint32_t>(now);
  if (verdict == kReverseStart) {
    // Status lives from bit 3 up in typeAndStatus; the mask keeps the type bits while a simple car
    // is switched to physics.
    if (status == kEntityStatusSimple) {
      car->entity.typeAndStatus =
          static_cast<uint8_t>((car->entity.typeAndStatus & kEntityTypeMask) | (kEntityStatusPhysics << 3));
      game::VehicleToPhysics(car);
    }
    ++city.counters.guardedReverses;
    car->tempAction = kTempActionReverse;
    car->tempActionEnd = gameMs + kTempActionMs;
    slot.reverseStartPosition = {p.x, p.y, p.z};
    // Keeps the car from being put back on its rails for 11 s after a start.
    slot.reverseCooldownUntil = now + kNoReRailAfterStartMs;
    if (TakeReverseLine(city)) {
      const std::string who = FormatSlotModelStatus(slotIndex, car);
      core::LogLine("City car reverse start (blocked 3 s by %s, clear behind)%s spell#%d", slot.blockerText.c_str(),
                    who.c_str(), g.reverseTries);
    }
  } else if (verdict == kReverseRefused) {
    ++city.counters.guardedReverseRefusals;
    if (TakeReverseLine(city)) {
      const std::string who = FormatSlotModelStatus(slotIndex, car);
      core::LogLine("City car reverse refused (something behind; waits) blocked by %s%s", slot.blockerText.c_str(),
                    who.c_str());
    }
  } else if (verdict == kReverseStop || verdict == kReverseAbort) {
    const bool stop = verdict == kReverseStop;
    // A stop waits 300 ms and an abort waits 700 ms. Both remove any remaining backward speed
    // first.
    DropBackwardVelocity(car);
    car->tempAction = kTempActionWait;
    car->tempActionEnd = gameMs + (stop ? kTempActionMs : kAbortWaitMs);
    AddReverseMetres(city.counters, g.reversedMetres);
    if (stop) {
      ++city.counters.guardedReverseStops;
      // Backed off a vehicle: the car may now steer round it.
      if (slot.blockerIsVehicle && EntityStatus(&car->entity) == kEntityStatusPhysics) {
        slot.weaveUntil = now + kWeaveMs;
        car->drivingStyle = kAvoidCars;
      }
    } else {
      ++city.counters.guardedReverseAborts;
    }
    // A shorter 6 s re-rail cooldown follows the end, and both scans are cleared so the next step
    // rescans.
    slot.reverseCooldownUntil = now + kNoReRailAfterEndMs;
    slot.nextClearScan = 0;
    slot.nextBlockerScan = 0;
    if (TakeReverseLine(city)) {
      const std::string who = FormatSlotModelStatus(slotIndex, car);
      core::LogLine("City car reverse %s (%s) after %f m%s speed=%f", stop ? "stop" : "abort", g.reverseReason,
                    static_cast<double>(g.reversedMetres), who.c_str(), static_cast<double>(speed));
    }
  }

  // Caps backing at 2 m/s: an along of -3 adds (-2 + 3) / 50 = 0.02 per step along forward, which
  // brings it back to -2.
  if (g.reverseState == 1 && std::isfinite(along) && along < -kMaxBacking) {
    const float add = (-kMaxBacking - along) / 50.0f;
    car->moveSpeed.x += add * f.x;
    car->moveSpeed.y += add * f.y;
  }
}

// Does nothing unless reversing. It does not touch nextReverseAt or the reversed-metres totals.
void AbortReverseOnRelease(int32_t slotIndex, CitySlot& slot, CVehicle* car) {
  ReverseGuard& g = slot.guard;
  if (g.reverseState != 1) return;
  CityState& city = City();
  car->tempAction = kTempActionNone;
  DropBackwardVelocity(car);
  ++city.counters.guardedReverseAborts;
  g.reverseState = 0;
  g.reverseReason = "released";
  if (TakeReverseLine(city))
    core::LogLine("City car reverse abort (released) slot=%d model=%d", slotIndex, car->entity.modelIndex);
}

}  // namespace city
