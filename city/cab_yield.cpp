/*
 * Makes city cars give way to a cab. TrackCabs rebuilds the cab table in the shared city state
 * from the vehicle pool, estimating each cab's velocity from its positions between samples.
 * YieldToCab runs per car: it picks or keeps a cab in slot.yieldCab and starts a yield as lane
 * change (mode 1), pull over (mode 2) or no room (mode 4). It ends the yield through EndCabYield
 * and eases slot.yieldOffset toward slot.targetOffset. PlaceAtOffset saves the matrix before
 * laying the offset on, and DropStaleYieldOffset must run before the next stock step to put it
 * back.
 */
#include "city/cab_yield.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "city/lane_geometry.h"
#include "city/parked_pass.h"
#include "city/rails.h"
#include "city/road_graph.h"
#include "city/state.h"
#include "city/vehicles_ahead.h"
#include "city/yield_manoeuvres.h"
#include "core/angles.h"
#include "core/log.h"
#include "game/functions.h"
#include "game/pool.h"

namespace city {

namespace {

// Squared so the reach test needs no square root: 22500 is 150 m squared.
constexpr float kCabReachSq = 150.0f * 150.0f;
// A cab seen again within 100 ms keeps its old sample, so velocity is never taken over a shorter
// interval. Samples older than 500 ms give no velocity.
constexpr uint32_t kSampleKeepMs = 100;
constexpr uint32_t kSampleUseMs = 500;
// Sampled speeds of 60 m/s or more are ignored.
constexpr float kFastestSampleSq = 60.0f * 60.0f;
constexpr float kMovingSpeed = 1.0f;  // m/s
// Picking a cab to yield to.
constexpr float kPickHeight = 4.0f;
constexpr float kPickDot = 0.8f;
constexpr float kPickCabSpeed = 3.0f;
constexpr float kPickNearest = 4.0f;
constexpr float kPickFarthest = 40.0f;
constexpr float kPickSide = 3.0f;
constexpr float kPickClosing = 0.5f;
constexpr float kPickSlowCar = 20.0f;
constexpr float kSideThreshold = -0.8f;
// Keeping it.
constexpr float kKeepDot = 0.6f;
constexpr float kKeepBehind = -8.0f;
constexpr float kKeepAhead = 55.0f;
constexpr uint32_t kTimeoutMs = 20000;
constexpr uint32_t kGraceMs = 3000;
// The kerb.
constexpr uint64_t kKerbCheckMs = 400;
constexpr float kKerbWide = 2.8f;
constexpr float kKerbNarrow = 2.5f;
constexpr float kKerbLength = 7.0f;
// 0.94 is the cosine of about 20 degrees: the current and next links must turn less than that for
// the kerb ahead to be judged.
constexpr float kAlignedCos = 0.94f;
constexpr uint32_t kCruiseStepMs = 120;
constexpr float kPulledOut = 1.5f;
constexpr int32_t kKerbCruise = 5;
constexpr int32_t kDefaultCruise = 16;
// The offset's motion.
constexpr float kPassingSpeed = 6.0f;
constexpr float kOffsetRatePerSpeed = 0.18f;
constexpr float kSlowestOffsetRate = 0.25f;
constexpr float kFastestOffsetRate = 1.6f;
constexpr float kLongestStep = 0.1f;  // s
constexpr float kNoOffset = 0.001f;
constexpr float kDriftSpeed = 3.0f;
constexpr float kLargestDrift = 0.12f;  // rad
constexpr float kStaleSq = 0.0025f;     // 0.05 m
constexpr float kStaleHeight = 0.05f;

float PlanarSpeed(const CVehicle* car) {
  const float speed = PlanarSpeedMs(car);
  return std::isfinite(speed) ? speed : 0.0f;
}

// Searches only the first count entries and never past the array, so a bad count cannot index out
// of range.
const CabTrackSample* SampleOf(const CabTrackSamples& table, const CVehicle* vehicle) {
  for (int32_t k = 0; k < table.count && k < static_cast<int32_t>(table.samples.size()); ++k)
    if (table.samples[static_cast<size_t>(k)].vehicle == vehicle) return &table.samples[static_cast<size_t>(k)];
  return nullptr;
}

int32_t CabCount(const CabTrack& cabs) { return std::clamp(cabs.count, 0, static_cast<int32_t>(cabs.cabs.size())); }

// True while the car is between 8 m behind and 55 m ahead of the cab, heads within a 0.6 dot of
// it, and the cab moves at 1 m/s or more. An invalid frame never qualifies.
bool IsBehindEnough(const LaneFrame& f) {
  return f.valid && f.headingDot >= kKeepDot && f.referenceSpeed >= kMovingSpeed && f.ahead >= kKeepBehind &&
         f.ahead <= kKeepAhead;
}

// Rotates the vector's horizontal part counter-clockwise by the angle whose cosine and sine are c
// and s; z is left alone.
void Turn(game::RwV3d& v, float c, float s) {
  const float x = v.x, y = v.y;
  v.x = x * c - y * s;
  v.y = x * s + y * c;
}

// Lays the offset onto the car: the matrix as it is goes into the snapshot,
// then the car turns a little into its sideways motion and moves sideways.
void PlaceAtOffset(CitySlot& slot, CVehicle* car, float oldOffset, float dt, float speed) {
  game::RwMatrix& m = car->entity.placement;
  slot.offsetSnapshot[0] = {m.right.x, m.right.y, m.right.z};
  slot.offsetSnapshot[1] = {m.up.x, m.up.y, m.up.z};
  slot.offsetSnapshot[2] = {m.at.x, m.at.y, m.at.z};
  slot.offsetSnapshot[3] = {m.pos.x, m.pos.y, m.pos.z};
  const PlanarAxis f = ForwardUnitXY(&car->entity);
  // The sideways rate in m/s becomes a yaw angle against forward speed, with the speed floored at
  // 3 m/s. For example, 0.4 m/s at 2 m/s gives atan2(0.4, 3), about 0.13 rad, which is clamped to
  // 0.12.
  const float rate = dt > 0.0f ? (slot.yieldOffset - oldOffset) / dt : 0.0f;
  float angle = core::Atan2(rate, std::max(speed, kDriftSpeed));
  angle = std::isfinite(angle) ? std::clamp(angle, -kLargestDrift, kLargestDrift) : 0.0f;
  // A shift to the right turns the nose right: clockwise seen from above.
  const float c = core::Cosine(-angle), s = core::Sine(-angle);
  Turn(m.right, c, s);
  Turn(m.up, c, s);
  Turn(m.at, c, s);
  // (f.y, -f.x) is forward turned a quarter clockwise, the car's right. The whole offset is added
  // each step because DropStaleYieldOffset restored the unshifted matrix before the stock step.
  m.pos.x += slot.yieldOffset * f.y;
  m.pos.y += slot.yieldOffset * -f.x;
  // Recorded so DropStaleYieldOffset can tell whether the game moved the car since.
  slot.offsetExpectedPosition = {m.pos.x, m.pos.y, m.pos.z};
  slot.offsetPlaced = true;
}

// The kerb side's target offset and what it means for the mode, at most
// every 400 ms.
void CheckKerb(int32_t slotIndex, CitySlot& slot, CVehicle* car, const LaneFrame& frame, uint32_t now) {
  CityState& city = City();
  // Scheduled before anything else, so every path waits 400 ms for the next check.
  slot.nextYieldCheck = static_cast<uint64_t>(now) + kKerbCheckMs;
  const CarLaneState lanes = ReadCarLaneState(car);
  bool aligned = false;
  if (lanes.valid) {
    const float ax = static_cast<float>(lanes.currentDirection) * lanes.currentLink.directionX;
    const float ay = static_cast<float>(lanes.currentDirection) * lanes.currentLink.directionY;
    const float bx = static_cast<float>(lanes.nextDirection) * lanes.nextLink.directionX;
    const float by = static_cast<float>(lanes.nextDirection) * lanes.nextLink.directionY;
    // A zero-length direction makes the cosine non-finite, which counts as not aligned.
    const float cosine = (ax * bx + ay * by) / (std::sqrt(ax * ax + ay * ay) * std::sqrt(bx * bx + by * by));
    aligned = std::isfinite(cosine) && cosine >= kAlignedCos;
  }
  float target = 0.0f;
  if (aligned) {
    // Only side 1 pulls over at the kerb. The 2.8 m offset is tried first, then 2.5 m, each
    // needing 7 m of clear side.
    if (slot.yieldSide == 1) {
      if (IsSideClear(car, kKerbWide, kKerbLength))
        target = kKerbWide;
      else if (IsSideClear(car, kKerbNarrow, kKerbLength))
        target = kKerbNarrow;
    }
  } else if (slot.yieldOffset > 0.0f && IsBehindEnough(frame) && IsSideClear(car, slot.yieldOffset, kKerbLength)) {
    // In a bend the kerb cannot be judged ahead: stay out while it stays clear.
    target = slot.yieldOffset;
  }
  slot.targetOffset = target;
  if (target > 0.0f) {
    slot.yieldMode = 2;
    // The counter and line are taken once per yield; yieldPullOverMade is cleared when a yield
    // starts or ends.
    if (!slot.yieldPullOverMade) {
      slot.yieldPullOverMade = true;
      ++city.counters.yieldsKerb;
      if (TakeYieldLine()) {
        const std::string tail = DescribeYieldRelation(slotIndex, car, frame);
        core::LogLine("City yield: car pull over for the cab offset=%f%s", static_cast<double>(target), tail.c_str());
      }
    }
  } else if (slot.yieldMode == 2 && !slot.yieldPullOverMade && aligned) {
    ++city.counters.yieldsNoRoom;
    slot.yieldMode = 4;
    if (TakeYieldLine()) {
      const std::string tail = DescribeYieldRelation(slotIndex, car, frame);
      core::LogLine("City yield: no room at the kerb%s", tail.c_str());
    }
  }
}

// One cruise unit per step toward what the yield wants.
void StepCruise(CitySlot& slot, CVehicle* car) {
  // Heads for the cruise saved at the yield's start (16 without one), or 5 once pulled out 1.5 m
  // or more. Called every 120 ms, going from 16 to 5 takes 11 calls, about 1.3 s.
  int32_t wanted = slot.cruiseBeforeYield >= 0 ? slot.cruiseBeforeYield : kDefaultCruise;
  if (slot.yieldMode == 2 && std::isfinite(slot.yieldOffset) && slot.yieldOffset >= kPulledOut) wanted = kKerbCruise;
  // A negative slot cruise means none is held yet, so the car's own value is the starting point.
  if (slot.cruiseSpeed < 0) slot.cruiseSpeed = car->cruiseSpeed;
  if (slot.cruiseSpeed < wanted)
    ++slot.cruiseSpeed;
  else if (slot.cruiseSpeed > wanted)
    --slot.cruiseSpeed;
}

}  // namespace

void TrackCabs(CPed* player) {
  CityState& city = City();
  // Built fresh and copied over the city's tables at the end, so cabs no longer found drop out.
  // Without a pool or player, the tables end up empty.
  CabTrack next{};
  CabTrackSamples samples{};
  const std::optional<game::PoolView> pool = game::ReadVehiclePool();
  if (pool && player) {
    const uint32_t now = game::GameTimeMs();
    const game::RwV3d& me = player->entity.placement.pos;
    const int32_t room = static_cast<int32_t>(next.cabs.size());
    for (int32_t i = 0; i < pool->size && next.count < room; ++i) {
      CVehicle* v = PoolVehicleAt(*pool, i);
      if (!v || !IsPresentEntity(&v->entity) || v->entity.modelIndex != kCabModel || v->driver.raw != 0) continue;
      const game::RwV3d p = v->entity.placement.pos;
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
      const float dx = p.x - me.x, dy = p.y - me.y;
      // Written negated so a NaN distance is rejected too.
      if (!(dx * dx + dy * dy <= kCabReachSq)) continue;

      CabTrackSample sample{v, p.x, p.y, 0.0f, 0.0f, now, 0};
      if (const CabTrackSample* old = SampleOf(city.cabSamples, v)) {
        // Unsigned subtraction stays correct across a wrap of the game clock.
        const uint32_t dt = now - old->time;
        if (dt < kSampleKeepMs) {
          // The old sample is kept whole, time included, so the interval keeps growing until it
          // reaches 100 ms.
          sample = *old;
        } else {
          sample.standingSince = old->standingSince;
          if (dt <= kSampleUseMs) {
            const float seconds = static_cast<float>(dt) / 1000.0f;
            const float vx = (p.x - old->x) / seconds, vy = (p.y - old->y) / seconds;
            const float sq = vx * vx + vy * vy;
            if (std::isfinite(sq) && sq < kFastestSampleSq) {
              sample.velocityX = vx;
              sample.velocityY = vy;
            }
          }
        }
      }

      float vx = v->moveSpeed.x * 50.0f, vy = v->moveSpeed.y * 50.0f;
      if (!std::isfinite(vx) || !std::isfinite(vy)) vx = vy = 0.0f;
      const float sampledSq = sample.velocityX * sample.velocityX + sample.velocityY * sample.velocityY;
      // The larger of the game's own speed and the sampled one is used, so a cab that moves
      // between samples counts as moving.
      if (sampledSq > vx * vx + vy * vy) {
        vx = sample.velocityX;
        vy = sample.velocityY;
      }
      const float speed = std::sqrt(vx * vx + vy * vy);
      // standingSince 0 means moving, so a stop starting at time 0 is stored as 1.
      if (speed >= kMovingSpeed)
        sample.standingSince = 0;
      else if (sample.standingSince == 0)
        sample.standingSince = now != 0 ? now : 1;

      CabTrackRecord& record = next.cabs[static_cast<size_t>(next.count++)];
      record.vehicle = v;
      record.x = p.x;
      record.y = p.y;
      record.z = p.z;
      record.speed = speed;
      // The number of ms the cab has stood below 1 m/s.
      record.waiting = sample.standingSince != 0 ? now - sample.standingSince : 0;
      // A standing cab has no usable velocity direction, so its matrix's up axis is the heading.
      if (speed >= kMovingSpeed) {
        record.headingX = vx / speed;
        record.headingY = vy / speed;
      } else {
        record.headingX = v->entity.placement.up.x;
        record.headingY = v->entity.placement.up.y;
      }
      samples.samples[static_cast<size_t>(samples.count++)] = sample;
    }
  }
  city.cabTrack = next;
  city.cabSamples = samples;
  city.counters.cabsSeenMax = std::max(city.counters.cabsSeenMax, static_cast<uint32_t>(next.count));
}

void EndCabYield(int32_t slotIndex, CitySlot& slot, CVehicle* car, const char* reason) {
  // Does nothing when no yield runs, so it can be called on every exit path.
  if (slot.yieldMode == 0) return;
  CityState& city = City();
  // Cruise is restored to slot and car only when a value was saved at the start.
  if (slot.cruiseBeforeYield >= 0) {
    slot.cruiseSpeed = slot.cruiseBeforeYield;
    car->cruiseSpeed = static_cast<uint8_t>(slot.cruiseBeforeYield);
  }
  if (TakeYieldLine())
    core::LogLine("City yield ended (%s) mode=%s slot=%d model=%d offset=%f", reason, YieldModeName(slot.yieldMode),
                  slotIndex, car->entity.modelIndex, static_cast<double>(slot.yieldOffset));
  ++city.counters.yieldEnds;
  slot.yieldMode = 0;
  slot.yieldCab = nullptr;
  slot.cruiseBeforeYield = -1;
  slot.yieldLaneChangeMade = false;
  // yieldOffset and targetOffset are left alone, so YieldToCab can ease the car back.
  slot.yieldPullOverMade = false;
}

void DropStaleYieldOffset(CitySlot& slot, CVehicle* car) {
  // The flag is cleared first, so each placement is undone or dropped once.
  if (!slot.offsetPlaced) return;
  slot.offsetPlaced = false;
  game::RwMatrix& m = car->entity.placement;
  const CityVec3& e = slot.offsetExpectedPosition;
  const float dx = m.pos.x - e.x, dy = m.pos.y - e.y;
  // The snapshot goes back only if the car keeps the simple status and is within 0.05 m of where
  // PlaceAtOffset left it, both horizontally and in height.
  if (EntityStatus(&car->entity) == kEntityStatusSimple && dx * dx + dy * dy < kStaleSq &&
      std::fabs(m.pos.z - e.z) <= kStaleHeight) {
    const auto put = [](game::RwV3d& to, const CityVec3& from) { to = {from.x, from.y, from.z}; };
    put(m.right, slot.offsetSnapshot[0]);
    put(m.up, slot.offsetSnapshot[1]);
    put(m.at, slot.offsetSnapshot[2]);
    put(m.pos, slot.offsetSnapshot[3]);
    return;
  }
  // The game moved the car itself: the snapshot is stale, and putting it
  // back would pull the car to where it no longer is.
  CityState& city = City();
  ++city.counters.yieldOffsetDrops;
  slot.yieldOffset = 0.0f;
  slot.targetOffset = 0.0f;
  if (TakeYieldLine())
    core::LogLine("City yield offset dropped (car moved by stock code) model=%d status=%d", car->entity.modelIndex,
                  EntityStatus(&car->entity));
}

void YieldToCab(int32_t slotIndex, CitySlot& slot, CVehicle* car, int32_t linkBefore, int32_t nodeBefore) {
  CityState& city = City();
  const uint32_t now = game::GameTimeMs();
  float dt = 0.0f;
  // dt is zero on the first step and at most 0.1 s, so a long pause cannot move the offset far in
  // one step.
  if (slot.lastYieldStep != 0) dt = std::min(static_cast<float>(now - slot.lastYieldStep) / 1000.0f, kLongestStep);
  slot.lastYieldStep = now;

  // A car not in the simple status loses its yield and offset at once, and nothing is placed.
  if (EntityStatus(&car->entity) != kEntityStatusSimple) {
    EndCabYield(slotIndex, slot, car, "physics");
    slot.targetOffset = 0.0f;
    slot.yieldOffset = 0.0f;
    return;
  }

  const CabTrack& cabs = city.cabTrack;
  const int32_t cabCount = CabCount(cabs);
  const CabTrackRecord* cab = nullptr;
  LaneFrame frame;
  if (!slot.yieldCab) {
    const float z = car->entity.placement.pos.z;
    // Picks the nearest cab, by smallest ahead, that passes all the tests. It must be within 4 m
    // in height, 4 to 40 m behind the car and within 3 m sideways. It must head alike and move at
    // 3 m/s or more. It must close by more than 0.5 m/s, or else the car must go below 20 m/s. The
    // tests are negated so NaN fails them.
    for (int32_t k = 0; k < cabCount; ++k) {
      const CabTrackRecord& record = cabs.cabs[static_cast<size_t>(k)];
      if (!(std::fabs(record.z - z) <= kPickHeight)) continue;
      const LaneFrame f = CabRelation(record, car);
      if (!f.valid || !(f.headingDot >= kPickDot) || !(f.referenceSpeed >= kPickCabSpeed) ||
          !(f.ahead >= kPickNearest) || !(f.ahead <= kPickFarthest) || !(std::fabs(f.lateral) < kPickSide) ||
          !(f.closingSpeed > kPickClosing || f.otherSpeed < kPickSlowCar))
        continue;
      if (!cab || f.ahead < frame.ahead) {
        cab = &record;
        frame = f;
      }
    }
  } else {
    // A kept cab missing from this frame's table leaves cab null, which ends the yield as cab
    // gone.
    for (int32_t k = 0; k < cabCount; ++k) {
      if (cabs.cabs[static_cast<size_t>(k)].vehicle != slot.yieldCab) continue;
      cab = &cabs.cabs[static_cast<size_t>(k)];
      frame = CabRelation(*cab, car);
      break;
    }
  }

  // A car waiting behind a parked one still makes way (its wait then ends);
  // only a car out passing it keeps its line.
  const bool passing = slot.passState == 2;
  if (slot.yieldMode == 0) {
    if (cab && !passing) {
      const CarLaneState lanes = ReadCarLaneState(car);
      // Side 1 unless lateral is below -0.8.
      slot.yieldSide = frame.lateral >= kSideThreshold ? 1 : -1;
      slot.yieldCab = cab->vehicle;
      slot.yieldStart = now;
      slot.yieldLaneChangeMade = false;
      slot.yieldPullOverMade = false;
      // Saved for EndCabYield and StepCruise.
      slot.cruiseBeforeYield = slot.cruiseSpeed >= 0 ? slot.cruiseSpeed : car->cruiseSpeed;
      slot.nextYieldCheck = 0;
      slot.lastCruiseStep = now;
      const char* what = "will change lane";
      // Mode 1 needs an adjacent lane on that side. Otherwise side 1 pulls over (mode 2) and side
      // -1 has no room (mode 4).
      if (lanes.valid && AdjacentLane(lanes.currentLane, lanes.lanesCurrent, slot.yieldSide) >= 0) {
        slot.yieldMode = 1;
      } else if (slot.yieldSide == 1) {
        slot.yieldMode = 2;
        what = "pulls over";
      } else {
        slot.yieldMode = 4;
        ++city.counters.yieldsNoRoom;
        what = "cannot move aside";
      }
      if (TakeYieldLine()) {
        const std::string tail = DescribeYieldRelation(slotIndex, car, frame);
        core::LogLine("City yield: car %s for the cab lanes=%d lane=%d%s", what, lanes.lanesCurrent,
                      static_cast<int32_t>(car->currentLane), tail.c_str());
      }
    }
  } else {
    // Reasons are tried in order. First, cab gone. Then cab passed, when the car is more than 8 m
    // behind the cab. Then timeout after 20 s. Last, not behind enough once the 3 s grace is over.
    const uint32_t running = now - static_cast<uint32_t>(slot.yieldStart);
    const char* reason = nullptr;
    if (!cab)
      reason = "cab gone";
    else if (frame.valid && frame.ahead < kKeepBehind)
      reason = "cab passed";
    else if (running > kTimeoutMs)
      reason = "timeout";
    else if (!IsBehindEnough(frame) && running > kGraceMs)
      reason = "cab not behind";
    if (reason) {
      EndCabYield(slotIndex, slot, car, reason);
      // Cleared so the manoeuvre below gets no frame for an ended yield.
      cab = nullptr;
    }
  }

  // Lane choices are made only when the car has moved on to a new link or node since before the
  // stock step.
  if (car->currentLink != linkBefore || car->currentNode != nodeBefore) {
    AvoidDeadEnd(slotIndex, car);
    ApplyCabYieldManoeuvre(slotIndex, slot, car, slot.yieldMode != 0 && cab ? &frame : nullptr);
  }

  // Pull over and no room run kerb checks every 400 ms and cruise steps every 120 ms.
  if (slot.yieldMode == 2 || slot.yieldMode == 4) {
    if (static_cast<uint64_t>(now) >= slot.nextYieldCheck) CheckKerb(slotIndex, slot, car, frame, now);
    if (now - static_cast<uint32_t>(slot.lastCruiseStep) >= kCruiseStepMs) {
      slot.lastCruiseStep = now;
      StepCruise(slot, car);
    }
  } else if (!passing) {
    if (slot.yieldMode == 0) {
      // After a yield, an offset still out stays while any cab is behind enough; otherwise it
      // eases back to zero.
      if (slot.yieldOffset != 0.0f) {
        bool cabBehind = false;
        for (int32_t k = 0; k < cabCount && !cabBehind; ++k)
          cabBehind = IsBehindEnough(CabRelation(cabs.cabs[static_cast<size_t>(k)], car));
        // A car still out at the kerb stays there while a cab comes by.
        slot.targetOffset = cabBehind ? slot.yieldOffset : 0.0f;
      }
    } else {
      slot.targetOffset = 0.0f;
    }
  }

  float speed = PlanarSpeed(car);
  if (passing) speed = std::max(speed, kPassingSpeed);
  const float oldOffset = slot.yieldOffset;
  if (std::isfinite(slot.yieldOffset) && std::isfinite(slot.targetOffset) && std::isfinite(dt) && dt > 0.0f) {
    // The offset moves at 0.18 of the speed per second, kept between 0.25 and 1.6 m/s. At 5 m/s
    // that is 0.9 m/s, so with dt 0.05 s each step is 0.045 m, and a 2.8 m pull over takes about
    // 3.1 s. A passing car counts as at least 6 m/s.
    const float rate = std::clamp(speed * kOffsetRatePerSpeed, kSlowestOffsetRate, kFastestOffsetRate);
    const float step = rate * std::min(dt, kLongestStep);
    const float gap = slot.targetOffset - slot.yieldOffset;
    if (std::fabs(gap) <= step)
      slot.yieldOffset = slot.targetOffset;
    else
      slot.yieldOffset += gap > 0.0f ? step : -step;
  }
  if (!std::isfinite(slot.yieldOffset)) slot.yieldOffset = 0.0f;

  // Offsets within 1 mm snap to zero and are not placed, so offsetPlaced stays false and
  // DropStaleYieldOffset leaves the matrix alone.
  if (std::fabs(slot.yieldOffset) > kNoOffset)
    PlaceAtOffset(slot, car, std::isfinite(oldOffset) ? oldOffset : 0.0f, dt, speed);
  else
    slot.yieldOffset = 0.0f;
}

}  // namespace city
