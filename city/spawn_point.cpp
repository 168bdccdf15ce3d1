/*
 * Chooses spawn points for city cars and walkers and supplies the world tests the spawners share.
 * FindSpawnPointAhead draws candidate path nodes from the shared random sequence. It runs each
 * candidate through the distance window, the height band, IsClearOfCabs, IsCollisionLoadedAt, the
 * ground snap, the camera test, IsSpotClear and IsClearOfRecentSpawns in that order, and stops at
 * the first that passes. IsCollisionLoadedAt decides once whether the game's check can be used and
 * keeps that verdict in the city probes. The other helpers read the game's pools and model info
 * behind readability checks; where memory cannot be read, they fall back to a default footprint or
 * to letting the point pass.
 */
#include "city/spawn_point.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "city/road_graph.h"
#include "city/spawn_area.h"
#include "city/state.h"
#include "club/ped_memory.h"
#include "club/state.h"
#include "core/angles.h"
#include "core/log.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/functions.h"
#include "game/game_addr.h"
#include "game/pool.h"
#include "platform/clock.h"
#include "profiles/verified_build.h"

namespace city {

namespace {

constexpr float kPi = 3.1415f;
constexpr float kMovingSpeed = 5.0f;  // m/s
constexpr float kAheadSpeedPerFrame = 0.05f;
constexpr float kCarAheadLow = 100.0f;
constexpr float kWalkerAheadLow = 40.0f;
constexpr float kWalkerAheadHigh = 110.0f;
constexpr float kAheadSpread = 0.6f;   // radians either side of the heading
constexpr float kAroundSpread = 1.047f;
constexpr float kAheadSearch = 60.0f;
constexpr float kAroundSearch = 100.0f;
constexpr float kWalkerRadius = 40.0f;
constexpr float kWalkerNear = 22.0f;
constexpr float kSlowFar = 105.0f;
constexpr float kWalkerFar = 125.0f;
constexpr float kHeightBand = 12.0f;
constexpr float kGroundBand = 3.0f;
constexpr float kWalkerLift = 1.04f;
constexpr float kCarVisibleFar = 100.0f;
constexpr float kWalkerVisibleFar = 60.0f;
constexpr int32_t kAttempts = 8;

// Bytes compared with the start of the game's collision-loaded test before that test is used; a
// mismatch turns the collision checks off.
constexpr uint8_t kCollisionCode[12] = {0xD9, 0xEE, 0x8B, 0x54, 0x24, 0x04, 0x53, 0xBB, 0x01, 0x00, 0x00, 0x00};
// The collision store is scanned as 48-byte entries, with bounds at offsets 8 to 20 and a byte at
// 4 that, when 0 near the point, makes the spawn wait.
constexpr int32_t kCollisionAreas = 31;
constexpr uint32_t kCollisionEntrySize = 48;
constexpr float kCollisionMargin = 40.0f;

constexpr float kPedHeightBand = 4.0f;
constexpr float kVehicleHeightBand = 6.0f;
// NearestVehicleDistance starts from this squared value, so with no vehicle it returns about 31623
// m.
constexpr float kNoVehicle = 1e9f;
// Bytes of the fire object that must be readable before its entity field is compared.
constexpr size_t kFireReach = 24;

// Angle gives 0 to 6.282 rad in steps of 0.001, and Fraction gives 0 to 0.999.
float Angle(uint32_t draw) { return static_cast<float>(draw % 6283u) * 0.001f; }
float Fraction(uint32_t draw) { return static_cast<float>(draw % 1000u) * 0.001f; }

// Address 0 is rejected before the game is asked whether n bytes can be read.
bool Readable(uintptr_t at, size_t n) { return at != 0 && game::IsReadableMemory(reinterpret_cast<const void*>(at), n); }

// A ped or vehicle counts if it has either the visible flag or the collision flag; the spacing
// tests ignore hidden, non-colliding ones.
bool IsShown(const CEntity& e) {
  return (e.flags52 & kEntityVisibleFlag) != 0 || (e.flags51 & kEntityCollisionFlag) != 0;
}

// Squared planar distance, so callers compare against squared radii without taking a root.
float PlanarSq(float ax, float ay, float bx, float by) {
  const float dx = ax - bx, dy = ay - by;
  return dx * dx + dy * dy;
}

// Visible from the game's camera; with no camera every point counts as seen.
bool SeenFromCamera(const CityVec3& p, float radius) {
  const game::GameAddr camera = game::SceneCamera();
  if (!camera) return true;
  // The sphere is centred 0.5 m above the point.
  return game::IsSphereInFrustum(camera, {{p.x, p.y, p.z + 0.5f}, radius});
}

// Turns the game's -1, or any index outside the node table, into nothing, so every search result
// is range-checked in one place.
std::optional<int32_t> NodeOrNone(int32_t node) {
  if (node < 0 || node >= kPathNodeCount) return std::nullopt;
  return node;
}

}  // namespace

// Follows the operand to the table, then to the model info, then to the collision model, requiring
// each pointer to be non-zero and readable. Any failure or non-finite bound returns the whole
// default footprint, never a partial one.
Footprint ModelFootprint(int32_t model) {
  Footprint f;
  if (model < 0 || model >= kModelInfoCount) return f;
  const uintptr_t operand = game::Resolve(game::Sym::ModelInfoTableOperand);
  if (!Readable(operand, 4)) return f;
  const uint32_t table = game::ReadGame<uint32_t>(operand);
  // Table entries are 4-byte pointers, so model 130 sits 520 bytes in.
  const uintptr_t slot = static_cast<uintptr_t>(table) + 4u * static_cast<uint32_t>(model);
  if (!table || !Readable(slot, 4)) return f;
  const uint32_t info = game::ReadGame<uint32_t>(slot);
  if (!info || !Readable(info, sizeof(CModelInfo))) return f;
  const uint32_t col = game::ReadGame<uint32_t>(info + offsetof(CModelInfo, colModel));
  if (!col || !Readable(col, sizeof(CColModel))) return f;
  const auto* box = game::PtrAt<CColModel>(col);
  const float v[4] = {box->boxMin.x, box->boxMin.y, box->boxMax.x, box->boxMax.y};
  for (float x : v)
    if (!std::isfinite(x)) return f;
  return {v[0], v[1], v[2], v[3]};
}

bool FindSpawnPointAhead(CPed* player, bool forCar, CityVec3& point, float& heading) {
  CityState& city = City();
  const game::RwV3d& pp = player->entity.placement.pos;
  // The velocity comes from the player's car when he is in one and it can be read, otherwise from
  // the player himself.
  CVehicle* vehicle = player->inVehicle ? player->vehicle.get() : nullptr;
  if (vehicle && !game::IsReadableMemory(vehicle, sizeof(CVehicle))) vehicle = nullptr;
  const game::RwV3d& v = vehicle ? vehicle->moveSpeed : player->moveSpeed;
  const float s = std::sqrt(v.x * v.x + v.y * v.y);
  const float theta = core::Atan2(v.y, v.x);
  // s is scaled by 50 into the m/s units of kMovingSpeed; for example, s = 0.4 gives 20 m/s.
  const float speed = s * 50.0f;
  const bool moving = std::isfinite(speed) && speed >= kMovingSpeed;
  const float base = std::isfinite(speed) ? speed * 3.5f : 0.0f;
  // nearest is 3.5 s of travel clamped to 35..95 m: 20 m/s gives 70 m, and standing still gives 35
  // m.
  const float nearest = std::clamp(base, 35.0f, 95.0f);
  const int32_t pathType = forCar ? 0 : 1;
  // headed needs s above 0.05, which keeps the division v / s in the graph walk well away from
  // zero.
  const bool headed = std::isfinite(s) && s > kAheadSpeedPerFrame;
  // carFar starts at 105 m and adds 4.5 m per m/s, stopping at 200 m; 20 m/s gives 195 m.
  const float carFar = std::min(105.0f + 4.5f * speed, 200.0f);

  // Every try draws from the shared sequence even when it fails, so the number of tries shifts the
  // draws for all later city code.
  for (int32_t k = 0; k < kAttempts; ++k) {
    const float angle0 = Angle(CityRandom());
    std::optional<int32_t> node;
    // Tries with k % 3 == 2 (k = 2 and 5) always use the ring search. Among the others, even tries
    // (0, 4, 6) first walk the road graph, and odd ones (1, 3, 7) aim straight at an offset point.
    if (moving && headed && k % 3 != 2) {
      float t = Fraction(CityRandom());
      if (!std::isfinite(t)) t = 0.5f;
      t = std::clamp(t, 0.0f, 1.0f);
      const float lo = forCar ? kCarAheadLow : kWalkerAheadLow;
      // hi is never below lo, so dist stays within [lo, hi]. For a car at 20 m/s, lo is 100 and hi
      // is 190, so t = 0.5 gives 145 m.
      const float hi = std::max(forCar ? carFar - 5.0f : kWalkerAheadHigh, lo);
      const float dist = lo + (hi - lo) * t;
      if (k % 2 == 0) {
        node = NodeOrNone(WalkRoadGraph({pp.x, pp.y, pp.z}, v.x / s, v.y / s, dist, pathType));
        if (node) ++city.counters.spawnsAheadGraph;
      }
      if (!node) {
        // angle0 / kPi - 1 spans about -1..1, so the aim lies within ±0.6 rad of the motion;
        // angle0 = 4.712 gives theta + 0.3 rad.
        const float angle = (angle0 / kPi - 1.0f) * kAheadSpread + theta;
        const game::RwV3d q{pp.x + dist * core::Cosine(angle), pp.y + dist * core::Sine(angle), pp.z};
        node = NodeOrNone(game::FindNearestPathNode(q, pathType, kAheadSearch));
      }
    } else {
      float angle = angle0;
      // Without a heading, or on a k % 3 == 2 try, the ring point may lie at any angle; otherwise
      // it lies within about ±1.047 rad of the motion.
      if (headed && k % 3 != 2) angle = (angle0 / kPi - 1.0f) * kAroundSpread + theta;
      // A car's ring radius is at least 65 m and 10 m past nearest, for example 80 m at 20 m/s.
      const float radius = forCar ? std::max(nearest + 10.0f, 65.0f) : kWalkerRadius;
      const game::RwV3d q{pp.x + radius * core::Cosine(angle), pp.y + radius * core::Sine(angle), pp.z};
      node = NodeOrNone(game::FindNearestPathNode(q, pathType, kAroundSearch));
    }
    if (!node) continue;
    const std::optional<CityVec3> at = PathNodePosition(*node);
    if (!at) continue;
    CityVec3 p = *at;
    // The distance is measured to the node actually found, not to the aim point, because the
    // nearest-node search can land up to 60 or 100 m away from it.
    const float d2 = PlanarSq(p.x, p.y, pp.x, pp.y);

    const float lowest = forCar ? nearest : kWalkerNear;
    // A slow or non-finite speed caps cars and walkers alike at 105 m. For example, a car
    // candidate beside a player moving at 20 m/s must lie 70 to 195 m away in plan.
    const float farthest = !std::isfinite(speed) || speed < kMovingSpeed ? kSlowFar : forCar ? carFar : kWalkerFar;
    if (!(lowest * lowest <= d2 && d2 <= farthest * farthest)) continue;

    // Written as !(a <= b) so that a non-finite height rejects the try.
    if (!(std::fabs(p.z - pp.z) <= kHeightBand)) continue;
    if (forCar && !IsClearOfCabs(p)) continue;
    if (!IsCollisionLoadedAt(p)) continue;

    bool found = false;
    // Ground is searched from 3 m above the node, and a surface more than 3 m from the node's
    // height rejects the try.
    const float ground = game::FindGroundZ(p.x, p.y, p.z + 3.0f, &found);
    if (!found || !std::isfinite(ground) || !(std::fabs(ground - p.z) <= kGroundBand)) continue;
    p.z = ground + (forCar ? 0.0f : kWalkerLift);

    // A point in view passes only beyond 100 m for a car or 60 m for a walker, and is then
    // counted; a point out of view passes at any distance inside the window.
    if (SeenFromCamera(p, forCar ? 4.0f : 2.0f)) {
      const float far = forCar ? kCarVisibleFar : kWalkerVisibleFar;
      const float d = std::sqrt(d2);
      if (!std::isfinite(d) || d < far) continue;
      ++city.counters.spawnsVisibleFar;
    }
    // Cars need 6 m from peds and 12 m from vehicles; walkers need 3 m and 5 m.
    if (forCar ? !IsSpotClear(p, 6.0f, 12.0f, nullptr) : !IsSpotClear(p, 3.0f, 5.0f, nullptr)) continue;
    if (forCar && !IsClearOfRecentSpawns(p, platform::TickCount64())) continue;

    point = p;
    // The heading is a fresh random draw in 0..6.282 rad and does not follow the road.
    heading = Angle(CityRandom());
    return true;
  }
  return false;
}

bool IsCollisionLoadedAt(const CityVec3& point) {
  CityState& city = City();
  ProbeVerdict& verdict = city.probes.collisionLoaded;
  // The probe runs only while undecided. The game's check is used only when the verified profile
  // marks the executable as retail and the bytes match; otherwise every point passes.
  if (verdict == kProbeUndecided) {
    bool yes = false;
    if (profiles::Verified().IsRetailExecutable) {
      const uintptr_t at = game::Resolve(game::Sym::CollisionLoadedTest);
      yes = Readable(at, sizeof kCollisionCode) &&
            std::memcmp(reinterpret_cast<const void*>(at), kCollisionCode, sizeof kCollisionCode) == 0;
    }
    verdict = yes ? kProbeYes : kProbeNo;
    core::LogLine("City collision-loaded check %s", yes ? "active (0x62A050)" : "unavailable");
  }
  if (verdict != kProbeYes) return true;

  const float xy[2] = {point.x, point.y};
  // The game's own check is consulted first; the scan of neighbouring areas below only makes the
  // answer stricter.
  if (!game::scene::IsCollisionLoaded(xy)) {
    ++city.counters.collisionWaits;
    return false;
  }
  // The game may say yes while an area next to the point is still loading;
  // a car placed there would fall through the missing ground.
  const uintptr_t storeAt = game::Resolve(game::Sym::CollisionStorePool);
  // If the store, its entry array or its flag array cannot be read, the stricter scan is skipped
  // and the point is accepted.
  if (!Readable(storeAt, 4)) return true;
  const uint32_t store = game::ReadGame<uint32_t>(storeAt);
  if (!store || !Readable(store, 8)) return true;
  const uint32_t entries = game::ReadGame<uint32_t>(store);
  const uint32_t flags = game::ReadGame<uint32_t>(store + 4);
  if (!entries || !flags || !Readable(flags, 32) || !Readable(entries, kCollisionAreas * kCollisionEntrySize))
    return true;
  // Slot 0 is never scanned, and slots whose flag byte carries the pool's free bit are skipped.
  for (int32_t i = 1; i < kCollisionAreas; ++i) {
    if (game::ReadGame<uint8_t>(flags + static_cast<uint32_t>(i)) & game::kPoolSlotFree) continue;
    const uintptr_t e = entries + static_cast<uintptr_t>(i) * kCollisionEntrySize;
    const float x1 = game::ReadGame<float>(e + 8), y1 = game::ReadGame<float>(e + 12);
    const float x2 = game::ReadGame<float>(e + 16), y2 = game::ReadGame<float>(e + 20);
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) continue;
    // min and max accept a box whose corners come in either order; a box from x 100 to 200 catches
    // points with x from 60 to 240.
    const bool inX = point.x >= std::min(x1, x2) - kCollisionMargin && point.x <= std::max(x1, x2) + kCollisionMargin;
    const bool inY = point.y >= std::min(y1, y2) - kCollisionMargin && point.y <= std::max(y1, y2) + kCollisionMargin;
    if (inX && inY && game::ReadGame<uint8_t>(e + 4) == 0) {
      ++city.counters.collisionWaits;
      ++city.counters.collisionStrictWaits;
      return false;
    }
  }
  return true;
}

// Three 0.75 m spheres, set 0.7 m up at -1.9, 0 and 1.9 m along the forward axis, test the body.
// Four 0.45 m spheres, set 0.35 m up at 90 % of the footprint corners, then test the edges. The
// car's own entity is excluded from each test.
bool IsCarClearOfWorld(CVehicle* car) {
  const game::RwMatrix& m = car->entity.placement;
  const game::RwV3d& p = m.pos;
  const game::RwV3d& r = m.right;
  const game::RwV3d& f = m.up;  // the game keeps the forward axis here
  game::WorldTestFlags flags;
  flags.buildings = true;
  flags.objects = true;
  flags.dummies = true;
  for (float o : {-1.9f, 0.0f, 1.9f})
    if (game::SphereTestWorld({p.x + o * f.x, p.y + o * f.y, p.z + 0.7f}, 0.75f, &car->entity, flags)) return false;
  const Footprint box = ModelFootprint(car->entity.modelIndex);
  // x runs along right and y along the forward axis, so the default footprint puts corners at
  // ±0.81 m across and ±1.8 m along.
  for (float x : {0.9f * box.minX, 0.9f * box.maxX})
    for (float y : {0.9f * box.minY, 0.9f * box.maxY})
      if (game::SphereTestWorld({p.x + x * r.x + y * f.x, p.y + x * r.y + y * f.y, p.z + 0.35f}, 0.45f, &car->entity,
                                flags))
        return false;
  return true;
}

bool IsSpotClear(const CityVec3& point, float pedRadius, float vehicleRadius, const CVehicle* ignored) {
  // An unreadable pool skips its half of the test, so it never blocks the spot; peds have no
  // exemption like the ignored vehicle.
  if (const std::optional<game::PoolView> peds = game::ReadPedPool()) {
    for (int32_t i = 0; i < peds->size; ++i) {
      const auto* ped = peds->Live<const CPed>(i);
      if (!ped || !IsShown(ped->entity)) continue;
      const game::RwV3d& q = ped->entity.placement.pos;
      if (PlanarSq(q.x, q.y, point.x, point.y) < pedRadius * pedRadius && std::fabs(q.z - point.z) < kPedHeightBand)
        return false;
    }
  }
  if (const std::optional<game::PoolView> cars = game::ReadVehiclePool()) {
    for (int32_t i = 0; i < cars->size; ++i) {
      const auto* car = cars->Live<const CVehicle>(i);
      if (!car || car == ignored || !IsShown(car->entity)) continue;
      const game::RwV3d& q = car->entity.placement.pos;
      if (PlanarSq(q.x, q.y, point.x, point.y) < vehicleRadius * vehicleRadius &&
          std::fabs(q.z - point.z) < kVehicleHeightBand)
        return false;
    }
  }
  return true;
}

// Keeps the smallest squared distance and takes one root at the end; height plays no part.
float NearestVehicleDistance(const CityVec3& point, const CVehicle* ignored) {
  float best = kNoVehicle;
  if (const std::optional<game::PoolView> cars = game::ReadVehiclePool()) {
    for (int32_t i = 0; i < cars->size; ++i) {
      const auto* car = cars->Live<const CVehicle>(i);
      if (!car || car == ignored || !IsShown(car->entity)) continue;
      const game::RwV3d& q = car->entity.placement.pos;
      best = std::min(best, PlanarSq(q.x, q.y, point.x, point.y));
    }
  }
  return std::sqrt(best);
}

// Wheels sit at the footprint's side edges and at 75 % of its length. Each is placed
// heightAboveRoad below the car's centre and tilted with the car, and a vertical line from 1 m
// above to 2 m below it finds the surface. For example, wheel z 10.0 with a hit at 9.8 gives a
// drop of 0.2.
WheelDrops MeasureWheelDrops(CVehicle* car, float heightAboveRoad) {
  WheelDrops out;
  const Footprint box = ModelFootprint(car->entity.modelIndex);
  const float wheels[4][2] = {{box.minX, 0.75f * box.maxY},
                              {box.maxX, 0.75f * box.maxY},
                              {box.minX, 0.75f * box.minY},
                              {box.maxX, 0.75f * box.minY}};
  const game::RwMatrix& m = car->entity.placement;
  const float base = m.pos.z - heightAboveRoad;
  game::WorldTestFlags flags;  // buildings and dummies
  for (size_t w = 0; w < 4; ++w) {
    const float x = wheels[w][0], y = wheels[w][1];
    const float wx = m.pos.x + x * m.right.x + y * m.up.x;
    const float wy = m.pos.y + x * m.right.y + y * m.up.y;
    const float z = base + x * m.right.z + y * m.up.z;
    game::LineHit hit{};
    CEntity* entity = nullptr;
    const bool any = game::VerticalLineTest({wx, wy, z + 1.0f}, z - 2.0f, hit, entity, flags);
    out.hit[w] = any ? 1 : 0;
    // 99 marks a miss and lies far outside the ±0.3 m that AreWheelsOnRoad accepts.
    out.drop[w] = any ? z - hit.position.z : 99.0f;
  }
  return out;
}

// Drops of 0.1, -0.2, 0.3 and 0.31 fail on the last; NaN fails the finiteness test.
bool AreWheelsOnRoad(const WheelDrops& wheels) {
  for (size_t w = 0; w < 4; ++w)
    if (!wheels.hit[w] || !std::isfinite(wheels.drop[w]) || wheels.drop[w] < -0.3f || wheels.drop[w] > 0.3f)
      return false;
  return true;
}

float HeadingOfDirection(float dx, float dy) {
  // The project's own atan2, the same float on every host; with the sign of
  // its first argument, as the C library's has it, so that a car facing
  // along an axis keeps a heading of -0 or -pi where that is what it had.
  const float y = -dx;
  // Facing +x, that is (1, 0), gives Atan2(-1, 0) = -pi/2.
  return std::copysign(core::Atan2(y, dy), y);
}

// Extinguishes the fire only when its object can be read and names this ped as its entity. The
// field is cleared whenever it was set, even if the fire belonged to something else or could not
// be read.
void PutOutPedFire(CPed* ped) {
  if (!ped || !club::Club().PrivatePedMemory.ready) return;
  uint32_t* field = club::GetPedFirePtr(ped);
  const uint32_t fire = *field;
  if (!fire) return;
  const CFire* object = game::PtrAt<CFire>(fire);
  if (game::IsReadableMemory(object, kFireReach) && object->entity.get() == &ped->entity)
    game::ExtinguishFire(game::PtrAt<CFire>(fire));
  if (*field) *field = 0;
}

}  // namespace city
