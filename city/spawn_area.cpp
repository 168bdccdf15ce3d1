/*
 * Screens candidate spawn points against state kept in City(): the tracked cabs, a ring of recent
 * spawns and the list of bad link pairs. The checks only read that state, except that a cab block
 * bumps a skip counter and NoteRecentSpawn writes the ring. IsClearOfRecentSpawns sees a spawn
 * only after NoteRecentSpawn has stamped it with the same millisecond clock that later checks pass
 * as now.
 */
#include "city/spawn_area.h"

#include <algorithm>
#include <cmath>

#include "city/state.h"

namespace city {

namespace {

constexpr float kCabHeightBand = 12.0f;
constexpr float kCabNear = 35.0f;
constexpr float kCabMoving = 5.0f;  // m/s
constexpr float kCabRouteBehind = 10.0f;
constexpr float kCabRouteAhead = 130.0f;
constexpr float kCabRouteSide = 9.0f;
constexpr uint64_t kRecentSpawnMs = 8000;
constexpr float kRecentSpawnNear = 8.0f;
constexpr float kRecentSpawnHeight = 6.0f;

// The height test is written as !(a < b), so a non-finite height never blocks. Past 35 m, only a
// cab moving at least 5 m/s with a usable heading blocks: ahead is the projection onto the unit
// heading and side is the perpendicular distance. For example, a point 50 m ahead and 4 m aside is
// blocked, one 5 m behind is blocked, and one 15 m behind is not.
bool BlocksPoint(const CabTrackRecord& cab, const CityVec3& p) {
  if (!(std::fabs(cab.z - p.z) < kCabHeightBand)) return false;
  const float dx = p.x - cab.x, dy = p.y - cab.y;
  if (std::sqrt(dx * dx + dy * dy) < kCabNear) return true;
  const float length = std::sqrt(cab.headingX * cab.headingX + cab.headingY * cab.headingY);
  if (!std::isfinite(cab.speed) || !(cab.speed >= kCabMoving) || !std::isfinite(length) || !(length >= 0.001f))
    return false;
  const float hx = cab.headingX / length, hy = cab.headingY / length;
  const float ahead = dx * hx + dy * hy;
  const float side = dx * hy - dy * hx;
  return ahead >= -kCabRouteBehind && ahead <= kCabRouteAhead && std::fabs(side) < kCabRouteSide;
}

}  // namespace

bool IsClearOfCabs(const CityVec3& point) {
  CityState& city = City();
  // Capping by the array size keeps an oversized count from indexing past the storage.
  const int32_t count = std::min<int32_t>(city.cabTrack.count, static_cast<int32_t>(city.cabTrack.cabs.size()));
  for (int32_t k = 0; k < count; ++k) {
    if (!BlocksPoint(city.cabTrack.cabs[static_cast<size_t>(k)], point)) continue;
    ++city.counters.spawnCabRouteSkips;
    return false;
  }
  return true;
}

bool IsClearOfRecentSpawns(const CityVec3& point, uint64_t now) {
  for (const RecentSpawn& s : City().recentSpawns.entries) {
    // Time 0 marks an unused entry, and a stamp later than now is skipped outright.
    if (s.time == 0 || s.time > now || now - s.time >= kRecentSpawnMs) continue;
    const float dx = point.x - s.x, dy = point.y - s.y;
    if (std::sqrt(dx * dx + dy * dy) < kRecentSpawnNear && std::fabs(point.z - s.z) < kRecentSpawnHeight) return false;
  }
  return true;
}

void NoteRecentSpawn(const CityVec3& point, uint64_t now) {
  RecentSpawns& ring = City().recentSpawns;
  // The slot is counter modulo the ring size, so with 16 entries the seventeenth spawn (counter
  // 16) overwrites the first; counter itself keeps growing.
  ring.entries[ring.counter % ring.entries.size()] = {point.x, point.y, point.z, now};
  ++ring.counter;
}

// Linear search for the first record of exactly this ordered pair; (a, b) and (b, a) are separate
// entries.
uint32_t BadLinkPairCount(int32_t a, int32_t b) {
  for (const BadLinkPair& pair : City().badLinkPairs)
    if (static_cast<int64_t>(pair.a) == a && static_cast<int64_t>(pair.b) == b) return pair.count;
  return 0;
}

}  // namespace city
