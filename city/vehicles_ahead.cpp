/*
 * Finds what is in front of a city car and the speed cap it puts on that car.
 * TrackStandingVehicles replaces City().standingVehicles on each call with the vehicles near the
 * player. StandingTimeMs reads that table, so it reports whatever the last rebuild recorded.
 * FindVehicleAhead walks the whole vehicle pool and projects each neighbour onto the car's forward
 * and right axes. It keeps the smallest FollowSpeedCap given by a leader in the follow corridor or
 * by a crosser about to enter the lane, and it lets a car in physics pass a vehicle that has stood
 * for 3 s. VehicleHalfExtents reads a model's collision box once and then reuses the remembered
 * frame extents.
 */
#include "city/vehicles_ahead.h"

#include <cmath>
#include <limits>
#include <optional>

#include "city/frame_checks.h"
#include "city/lane_geometry.h"
#include "city/state.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/functions.h"

namespace city {

namespace {

// Squared, so it is compared with dx*dx + dy*dy without a square root; the reach is a 120 m
// horizontal radius round the player.
constexpr float kTrackReachSq = 120.0f * 120.0f;
constexpr float kStandingSpeed = 0.5f;   // m/s
// A standing vehicle that has drifted less than 0.3 m from its anchor keeps the anchor and its
// clock; a larger drift restarts both.
constexpr float kAnchorCreepSq = 0.09f;  // 0.3 m
// The ahead search covers a 60 m horizontal radius, and a window of 3 m up or down from the car.
constexpr float kAheadReachSq = 60.0f * 60.0f;
constexpr float kAheadHeight = 3.0f;
constexpr uint64_t kParkedMs = 3000;
// Fallback half extents, used whenever the collision box is missing or out of the accepted ranges.
constexpr float kDefaultHalfWidth = 1.1f;
constexpr float kDefaultHalfLength = 2.5f;
// Two cars' half lengths together, taken off the centre distance before the
// follow cap sees it as a gap.
constexpr float kCarLengths = 5.0f;
// A vehicle crossing in front: how far ahead, how near the lane and how
// fast it must be to count.
constexpr float kCrossReach = 45.0f;
// kCrossLane is the largest distance from the car's line, kCrossSpeed the least speed (m/s), and
// kCrossDot and kConflictDot are limits on the dot of the two headings.
constexpr float kCrossLane = 2.2f;
constexpr float kCrossSpeed = 2.0f;
constexpr float kCrossDot = 0.7f;
constexpr float kConflictDot = 0.5f;

// An address of zero fails before the game is asked about the range.
bool Readable(uintptr_t at, size_t n) {
  return at != 0 && game::IsMemoryRangeReadable(reinterpret_cast<const void*>(at), n);
}

// The loop is bounded by both the count and the array size, so a count larger than the array
// cannot index past it.
const CabTrackRecord* TrackedCab(const CabTrack& cabs, const CVehicle* vehicle) {
  for (int32_t k = 0; k < cabs.count && k < static_cast<int32_t>(cabs.cabs.size()); ++k)
    if (cabs.cabs[static_cast<size_t>(k)].vehicle == vehicle) return &cabs.cabs[static_cast<size_t>(k)];
  return nullptr;
}

const StandingVehicle* StandingRecord(const StandingVehicles& table, const CVehicle* vehicle) {
  for (int32_t k = 0; k < table.count && k < static_cast<int32_t>(table.entries.size()); ++k)
    if (table.entries[static_cast<size_t>(k)].vehicle == vehicle) return &table.entries[static_cast<size_t>(k)];
  return nullptr;
}

// The pool index of an entry, -1 for an address that is no entry.
int32_t PoolIndexOf(const game::PoolView& pool, const CVehicle* vehicle) {
  // An address below the entries, an address not on an entry boundary, or one past the last entry
  // gives -1. Example with entries at 0x1000 and entrySize 0x200: 0x1400 gives 2, and 0x1401 gives
  // -1.
  const auto at = reinterpret_cast<uintptr_t>(vehicle);
  if (at < pool.entries || pool.entrySize == 0 || (at - pool.entries) % pool.entrySize != 0) return -1;
  const uintptr_t index = (at - pool.entries) / pool.entrySize;
  return index < static_cast<uintptr_t>(pool.size) ? static_cast<int32_t>(index) : -1;
}

}  // namespace

CVehicle* PoolVehicleAt(const game::PoolView& pool, int32_t index) {
  if (index < 0 || index >= pool.size) return nullptr;
  // Each slot has one flag byte at pool.flags + index. The index is checked first, so an
  // out-of-range index never reads that byte.
  if (game::ReadGame<uint8_t>(pool.flags + static_cast<uint32_t>(index)) & game::kPoolSlotFree) return nullptr;
  return reinterpret_cast<CVehicle*>(pool.entries + static_cast<uintptr_t>(index) * pool.entrySize);
}

CPed* PoolPedAt(const game::PoolView& pool, int32_t index) {
  if (index < 0 || index >= pool.size) return nullptr;
  if (game::ReadGame<uint8_t>(pool.flags + static_cast<uint32_t>(index)) & game::kPoolSlotFree) return nullptr;
  return reinterpret_cast<CPed*>(pool.entries + static_cast<uintptr_t>(index) * pool.entrySize);
}

bool IsPresentEntity(const CEntity* entity) {
  return (entity->flags52 & kEntityVisibleFlag) != 0 || (entity->flags51 & kEntityCollisionFlag) != 0;
}

// The new table is built in a local and then assigned whole. A vehicle that left the pool or the
// reach drops out, and with no pool or no player the table is cleared.
void TrackStandingVehicles(CPed* player) {
  CityState& city = City();
  StandingVehicles next{};
  const std::optional<game::PoolView> pool = game::ReadVehiclePool();
  if (pool && player) {
    const uint32_t now = game::GameTimeMs();
    const game::RwV3d& p = player->entity.placement.pos;
    // The scan stops when the table is full, so vehicles later in pool order are not tracked and
    // StandingTimeMs gives 0 for them.
    for (int32_t i = 0; i < pool->size && next.count < static_cast<int32_t>(next.entries.size()); ++i) {
      CVehicle* v = PoolVehicleAt(*pool, i);
      if (!v || !IsPresentEntity(&v->entity)) continue;
      const float x = v->entity.placement.pos.x, y = v->entity.placement.pos.y;
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      const float dx = x - p.x, dy = y - p.y;
      // Written as !(<=) so that a distance which is not a number is skipped.
      if (!(dx * dx + dy * dy <= kTrackReachSq)) continue;
      const float mx = v->moveSpeed.x, my = v->moveSpeed.y;
      // moveSpeed is per 1/50 s, so multiplying by 50 gives m/s. Example: 0.009 per step is 0.45
      // m/s, which counts as standing.
      const bool standing = std::sqrt(mx * mx + my * my) * 50.0f < kStandingSpeed;
      StandingVehicle record{v, x, y, now, standing};
      const StandingVehicle* old = StandingRecord(city.standingVehicles, v);
      // A vehicle keeps its old anchor and clock only when it stood both then and now. Example: a
      // 0.2 m drift keeps the old `since`; a 0.4 m drift starts the clock again at the new
      // position.
      if (old && standing && old->standing) {
        const float ax = x - old->x, ay = y - old->y;
        if (ax * ax + ay * ay < kAnchorCreepSq) {
          record.x = old->x;
          record.y = old->y;
          record.since = old->since;
        }
      }
      next.entries[static_cast<size_t>(next.count++)] = record;
    }
  }
  city.standingVehicles = next;
}

uint64_t StandingTimeMs(const CVehicle* vehicle) {
  const StandingVehicle* record = StandingRecord(City().standingVehicles, vehicle);
  if (!record || !record->standing) return 0;
  return static_cast<uint32_t>(game::GameTimeMs() - record->since);
}

namespace {

// The defaults are written first, so every early return leaves them in place. Each pointer on the
// way (table, entry, model info, collision model) must be non-zero and readable before it is
// followed.
void ModelHalfExtents(int32_t model, float& halfWidth, float& halfLength) {
  halfWidth = kDefaultHalfWidth;
  halfLength = kDefaultHalfLength;
  if (model < 0 || model >= kModelInfoCount) return;
  const uintptr_t operand = game::Resolve(game::Sym::ModelInfoTableOperand);
  if (!Readable(operand, 4)) return;
  const uint32_t table = game::ReadGame<uint32_t>(operand);
  const uintptr_t entryAt = table + 4u * static_cast<uint32_t>(model);
  if (table == 0 || !Readable(entryAt, 4)) return;
  const uint32_t info = game::ReadGame<uint32_t>(entryAt);
  if (info == 0 || !Readable(info + offsetof(CModelInfo, colModel), 4)) return;
  const uint32_t col = game::ReadGame<uint32_t>(info + offsetof(CModelInfo, colModel));
  if (col == 0 || !Readable(col, sizeof(CColModel))) return;
  const CColModel box = game::ReadGame<CColModel>(col);
  // Half width is the larger absolute x bound, kept only within 0.2..2.5. Example: boxMin.x -1.0
  // and boxMax.x 0.9 give 1.0. Half length works the same way on y, within 0.5..8.
  const float width = std::fmax(std::fabs(box.boxMin.x), std::fabs(box.boxMax.x));
  if (std::isfinite(width) && width > 0.2f && width < 2.5f) halfWidth = width;
  const float length = std::fmax(std::fabs(box.boxMin.y), std::fabs(box.boxMax.y));
  if (std::isfinite(length) && length > 0.5f && length < 8.0f) halfLength = length;
}

}  // namespace

void VehicleHalfExtents(const CVehicle* vehicle, float& halfWidth, float& halfLength) {
  const int32_t model = vehicle->entity.modelIndex;
  // The remembered extents are used when present. Otherwise the extents computed from the box, or
  // the defaults, are remembered so later calls skip the reads.
  if (FindFrameExtents(model, halfWidth, halfLength)) return;
  ModelHalfExtents(model, halfWidth, halfLength);
  RememberFrameExtents(model, halfWidth, halfLength);
}

// Every present vehicle other than the car and `ignored` is tested. A follow cap comes from a
// vehicle the corridor test accepts; a crossing cap comes from a vehicle predicted to cut across
// the car's lane within a second.
float FindVehicleAhead(const CVehicle* car, CVehicle*& vehicle, float& ahead, float& lateral, const CVehicle* ignored,
                       bool* standing) {
  float best = std::numeric_limits<float>::infinity();
  vehicle = nullptr;
  ahead = 0.0f;
  lateral = 0.0f;
  const std::optional<game::PoolView> pool = game::ReadVehiclePool();
  if (!pool) return best;
  const CityState& city = City();
  const PlanarAxis f = ForwardUnitXY(&car->entity);
  const game::RwV3d& c = car->entity.placement.pos;
  const bool carInPhysics = EntityStatus(&car->entity) == kEntityStatusPhysics;
  // Used only to break a junction tie; it is -1 when the car is no pool entry.
  const int32_t carIndex = PoolIndexOf(*pool, car);
  for (int32_t i = 0; i < pool->size; ++i) {
    CVehicle* v = PoolVehicleAt(*pool, i);
    if (!v || v == car || v == ignored || !IsPresentEntity(&v->entity)) continue;
    const game::RwV3d& p = v->entity.placement.pos;
    if (!(std::fabs(p.z - c.z) <= kAheadHeight)) continue;
    const float dx = p.x - c.x, dy = p.y - c.y;
    if (!(dx * dx + dy * dy <= kAheadReachSq)) continue;
    // a is the distance along the car's forward axis and l the offset to its right. Example:
    // forward (0,1) and d = (1,10) give a = 10 and l = 1.
    const float a = dx * f.x + dy * f.y;
    const float l = dx * f.y - dy * f.x;
    const PlanarAxis g = ForwardUnitXY(&v->entity);
    const float dot = g.x * f.x + g.y * f.y;
    const float ux = v->moveSpeed.x * 50.0f, uy = v->moveSpeed.y * 50.0f;
    const float s = std::sqrt(ux * ux + uy * uy);
    float hw = 0.0f, hl = 0.0f;
    VehicleHalfExtents(v, hw, hl);
    const CabTrackRecord* cab = TrackedCab(city.cabTrack, v);
    float cap = std::numeric_limits<float>::infinity();
    if (IsInFollowCorridor(a, l, dot, hw)) {
      // The vehicle is skipped outright, with no cap, so the car in physics is free to steer round
      // it.
      if (!cab && carInPhysics && StandingTimeMs(v) >= kParkedMs) {
        // A car off its rails weaves round a parked one rather than
        // queueing behind it for good.
        if (standing) *standing = true;
        continue;
      }
      // The leader's speed is its velocity along the car's forward axis, or 0 when its speed is
      // not finite. For a tracked cab, the lower of this and the cab's recorded heading times
      // speed is used.
      float leader = std::isfinite(s) ? ux * f.x + uy * f.y : 0.0f;
      if (cab) {
        const float own = (f.x * cab->headingX + f.y * cab->headingY) * cab->speed;
        if (std::isfinite(own) && own < leader) leader = own;
      } else {
        // Two cars meeting at a junction: the one farther from the crossing
        // waits, the other drives on; a tie goes by pool index.
        const float theirAhead = -(dx * g.x + dy * g.y);
        const float theirLateral = dy * g.x - dx * g.y;
        const bool conflict = std::fabs(dot) < kConflictDot && dot > -kConflictDot && std::isfinite(theirAhead) &&
                              std::isfinite(theirLateral) && theirAhead > 0.0f && theirAhead <= kCrossReach &&
                              std::fabs(theirLateral) < kCrossLane;
        // In a conflict the car takes the cap only when v is farther ahead of it than it is of v.
        // Example: a = 12 and theirAhead = 8 cap the car; a = 8 and theirAhead = 12 skip v. On a
        // tie the car caps when its index is at least i, which a car with index -1 never is.
        if (conflict && !(a > theirAhead || (a == theirAhead && carIndex >= i))) continue;
      }
      // The 5 m of car lengths is taken off the centre distance, so a = 20 gives the follow cap a
      // 15 m gap.
      cap = FollowSpeedCap(a - kCarLengths, leader);
    } else if (std::isfinite(s) && s >= kCrossSpeed && std::fabs(dot) < kCrossDot) {
      // Where a crossing vehicle will be in one second.
      const float nx = dx + ux, ny = dy + uy;
      // ux and uy are in m/s, so d + u is the crosser's offset one second from now.
      const float a1 = nx * f.x + ny * f.y;
      const float l1 = nx * f.y - ny * f.x;
      // The predicted point must lie within 45 m ahead, within 2.2 m of the car's line, and
      // farther ahead than the crosser's own speed. It is then capped as a stopped obstacle at a1
      // - 5.
      if (std::isfinite(a1) && std::isfinite(l1) && a1 > 0.0f && a1 <= kCrossReach && std::fabs(l1) < kCrossLane &&
          a1 > s)
        cap = FollowSpeedCap(a1 - kCarLengths, 0.0f);
    }
    // Strict < keeps the first of equal caps in pool order. An infinite cap never replaces the
    // start value, so `vehicle` stays null when nothing caps the car.
    if (cap < best) {
      best = cap;
      vehicle = v;
      ahead = a;
      lateral = l;
    }
  }
  return best;
}

}  // namespace city
