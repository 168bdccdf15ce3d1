/*
 * Answers the taxi's questions about the game world by reading the game's memory and calling its
 * own routines. Every vehicle lookup goes through ReadTaxiVehiclePool, which gives nothing while
 * the pool's address is unresolved and logs that once through the shared flag. The pool view it
 * returns bounds, resolves and hands out vehicles by slot. The ground and line-of-sight queries
 * call game functions and turn their out-parameters into optionals, dropping non-finite answers.
 */
#include "taxi/taxi_game.h"

#include <cmath>
#include <cstdint>

#include "bounce/scenery_ground.h"
#include "core/log.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/functions.h"
#include "taxi/game_layout.h"
#include "taxi/state.h"

namespace taxi {

namespace {

// (start, end, collision point out, entity out, buildings, vehicles, peds,
// objects, dummies, see-through, ignore camera, shoot-through): whether
// anything was hit.
using LineOfSightSignature = bool(const game::RwV3d*, const game::RwV3d*, bounce::GroundTraceHit*,
                                  game::Ptr32<CEntity>*, bool, bool, bool, bool, bool, bool, bool, bool);

constexpr float kCabSearchRadius = 20.0f;  // m

bool IsFinite(const game::RwV3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

std::optional<game::PoolView> ReadTaxiVehiclePool() {
  // A zero resolved address means the build has no known pool; every caller then finds no vehicle.
  if (game::Resolve(game::Sym::VehiclePool) == 0) {
    core::LogOnce(Taxi().vehiclePoolUnknownLogged, "Private taxi: vehicle pool address unknown; no cab can be found");
    return std::nullopt;
  }
  return game::ReadVehiclePool();
}

CVehicle* IsVehicleInPool(const void* pointer) {
  if (!pointer) return nullptr;
  const std::optional<game::PoolView> pool = ReadTaxiVehiclePool();
  if (!pool) return nullptr;
  const uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
  const uintptr_t end = pool->entries + static_cast<uintptr_t>(pool->size) * pool->entrySize;
  if (p < pool->entries || p >= end) return nullptr;
  // A pointer into the middle of a slot still maps to that slot's index. With 1500-byte slots,
  // entries+3001 gives index 2, but the slot resolves to entries+3000, so it is refused below.
  const auto index = static_cast<int32_t>((p - pool->entries) / pool->entrySize);
  // The slot's flag byte is combined with the index into the handle that Resolve checks against
  // the pool.
  const uint8_t flag = game::ReadGame<uint8_t>(pool->flags + static_cast<uint32_t>(index));
  return pool->Resolve(game::PoolHandle(index, flag)) == p ? reinterpret_cast<CVehicle*>(p) : nullptr;
}

int32_t TaxiVehicleHandle(const CVehicle* vehicle) {
  if (!vehicle) return -1;
  const std::optional<game::PoolView> pool = ReadTaxiVehiclePool();
  return pool ? pool->HandleOf(reinterpret_cast<uintptr_t>(vehicle)) : -1;
}

CVehicle* FindCabNear(Vec3 point) {
  const std::optional<game::PoolView> pool = ReadTaxiVehiclePool();
  if (!pool) return nullptr;
  CVehicle* best = nullptr;
  // Starting at the radius squared, 400, means only vehicles strictly closer than 20 m can win.
  float bestSquared = kCabSearchRadius * kCabSearchRadius;
  for (int32_t i = 0; i < pool->size; ++i) {
    const auto* vehicle = pool->Live<const void>(i);
    if (!vehicle) continue;
    // Only the cab's model without a driver qualifies; a cab the game has put a driver in is
    // passed over.
    if (layout::ModelOf(vehicle) != layout::kCabModel || layout::DriverOf(vehicle) != 0) continue;
    const Vec3 p = layout::PositionOf(vehicle);
    const float dx = p.x - point.x;
    const float dy = p.y - point.y;
    const float squared = dx * dx + dy * dy;
    // A strict comparison keeps the first of equally distant vehicles.
    if (squared < bestSquared) {
      bestSquared = squared;
      best = const_cast<CVehicle*>(static_cast<const CVehicle*>(vehicle));
    }
  }
  return best;
}

std::optional<float> GroundHeightAt(Vec3 from) {
  bool found = false;
  // The game reports through found whether it hit ground; the height is not used without it.
  const float z = game::FindGroundZ(from.x, from.y, from.z, &found);
  if (!found || !std::isfinite(z)) return std::nullopt;
  return z;
}

std::optional<SightHit> CastLineOfSight(Vec3 from, Vec3 to) {
  const game::RwV3d start{from.x, from.y, from.z};
  const game::RwV3d end{to.x, to.y, to.z};
  bounce::GroundTraceHit point{};
  game::Ptr32<CEntity> entity{};
  const auto at = static_cast<game::GameAddr>(game::Resolve(game::Sym::LineOfSightQuery));
  // Buildings, objects and dummies are tested; vehicles, peds and the see-through, camera and
  // shoot-through options are off.
  const bool any = game::CallGame<LineOfSightSignature>(at, &start, &end, &point, &entity, true, false, false, true,
                                                        true, false, false, false);
  if (!any || !IsFinite(point.position)) return std::nullopt;
  SightHit hit;
  hit.point = {point.position.x, point.position.y, point.position.z};
  hit.normal = {point.normal.x, point.normal.y, point.normal.z};
  // The model is read only when the entity's memory is readable through the model field's two
  // bytes; otherwise the hit keeps its default model.
  if (entity && game::IsMemoryRangeReadable(entity.get(), layout::kModel + 2))
    hit.model = layout::ModelOf(entity.get());
  return hit;
}

}  // namespace taxi
