#include "club/bike_stand.h"

#include <cmath>
#include <cstdio>

#include "club/local_player.h"
#include "club/state.h"
#include "core/log.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/entity.h"
#include "game/functions.h"
#include "game/pool.h"
#include "profiles/verified_build.h"

namespace club {

namespace {

// A vehicle pool larger than this is not one the bike stand trusts.
constexpr int32_t kMaxVehicleSlots = 1000;
// The byte of a bike that holds the standing mark.
constexpr uint32_t kStandFlagsOffset = 0x484;
constexpr uint32_t kLogCap = 20;
// Squared speed (per 1/50 s) below which a bike counts as parked.
constexpr float kParkedSpeedSquared = 0.0004f;
// Upright: the right side and the nose both lie nearly level.
constexpr float kUprightRightZ = 0.35f;
constexpr float kUprightForwardZ = 0.5f;
// The moped is helped only within 5 m of its spot, and never while the
// player stands within 3 m of it (raising it there would push him).
constexpr float kSpotRadiusSquared = 25.0f;
constexpr float kPlayerClearanceSquared = 9.0f;
constexpr float kMinHeadingLength = 0.2f;
constexpr float kRaise = 0.35f;

float HorizontalDistanceSquared(const game::RwV3d& a, float x, float y) {
  const float dx = a.x - x, dy = a.y - y;
  return dx * dx + dy * dy;
}

ParkedBike ReadBike(const CVehicle* vehicle, uintptr_t entry) {
  ParkedBike bike;
  bike.vehicleType = vehicle->vehicleType;
  bike.hasDriver = vehicle->driver.raw != 0;
  bike.passengerCount = vehicle->passengerCount;
  bike.standFlags = game::ReadGame<uint8_t>(entry + kStandFlagsOffset);
  bike.moveSpeed = vehicle->moveSpeed;
  bike.placement = vehicle->entity.placement;
  bike.model = vehicle->entity.modelIndex;
  return bike;
}

void MarkStanding(uintptr_t entry) {
  game::WriteGame<uint8_t>(entry + kStandFlagsOffset,
                           static_cast<uint8_t>(game::ReadGame<uint8_t>(entry + kStandFlagsOffset) | kBikeStandingMark));
}

}  // namespace

std::optional<game::RwMatrix> StoodUpPlacement(const game::RwMatrix& placement) {
  const float fx = placement.up.x, fy = placement.up.y;
  const float length = std::sqrt(fx * fx + fy * fy);
  if (!(length >= kMinHeadingLength)) return std::nullopt;
  game::RwMatrix out = placement;
  out.up = {fx / length, fy / length, 0.0f};
  out.right = {fy / length, -fx / length, 0.0f};
  out.at = {0.0f, 0.0f, 1.0f};
  out.pos.z += kRaise;
  return out;
}

BikeStandVerdict JudgeParkedBike(const ParkedBike& bike, const std::optional<game::RwV3d>& player) {
  if (bike.vehicleType != kVehicleBike || bike.hasDriver || bike.passengerCount != 0 ||
      (bike.standFlags & kBikeStandingMark))
    return BikeStandVerdict::Leave;
  const game::RwV3d& v = bike.moveSpeed;
  // Written so that a speed that is not a number never counts as parked.
  if (!(v.x * v.x + v.y * v.y + v.z * v.z <= kParkedSpeedSquared)) return BikeStandVerdict::Leave;
  if (std::fabs(bike.placement.right.z) < kUprightRightZ && std::fabs(bike.placement.up.z) < kUprightForwardZ)
    return BikeStandVerdict::Stand;
  if (bike.model != kClubMopedModel) return BikeStandVerdict::Leave;
  const game::RwV3d& at = bike.placement.pos;
  if (!(HorizontalDistanceSquared(at, kClubMopedSpotX, kClubMopedSpotY) <= kSpotRadiusSquared))
    return BikeStandVerdict::Leave;
  if (player && !(HorizontalDistanceSquared(at, player->x, player->y) >= kPlayerClearanceSquared))
    return BikeStandVerdict::Leave;
  if (!StoodUpPlacement(bike.placement)) return BikeStandVerdict::Leave;
  return BikeStandVerdict::RightMoped;
}

void UpdateBikeStand(const core::FrameContext&) {
  if (!profiles::Verified().IsRetailExecutable) return;
  bool (*const malibu)() = Club().malibuKeyLayout;
  if (!malibu || !malibu()) return;
  const std::optional<game::PoolView> pool =
      game::ReadPool(game::Resolve(game::Sym::VehiclePool), game::kVehiclePoolEntrySize, kMaxVehicleSlots);
  if (!pool) return;

  std::optional<game::RwV3d> player;
  if (const CPed* ped = GetLocalPlayerPed()) player = ped->entity.placement.pos;

  BikeStandLog& log = Club().bikeStandLog;
  for (int32_t i = 0; i < pool->size; ++i) {
    if (game::ReadGame<uint8_t>(pool->flags + static_cast<uint32_t>(i)) & game::kPoolSlotFree) continue;
    const uintptr_t entry = pool->entries + static_cast<uintptr_t>(i) * pool->entrySize;
    auto* vehicle = reinterpret_cast<CVehicle*>(entry);
    const ParkedBike bike = ReadBike(vehicle, entry);
    switch (JudgeParkedBike(bike, player)) {
      case BikeStandVerdict::Leave:
        break;
      case BikeStandVerdict::Stand:
        MarkStanding(entry);
        if (log.standing < kLogCap) {
          ++log.standing;
          char line[80];
          std::snprintf(line, sizeof(line), "Bike stand: parked bike model=%d set standing",
                        static_cast<int>(bike.model));
          core::WriteLogLine(line);
        }
        break;
      case BikeStandVerdict::RightMoped: {
        vehicle->entity.placement = *StoodUpPlacement(bike.placement);
        vehicle->moveSpeed = {0.0f, 0.0f, 0.0f};
        vehicle->turnSpeed = {0.0f, 0.0f, 0.0f};
        MarkStanding(entry);
        // The game keeps its own copies of the placement (the RenderWare
        // matrix and frame, and what follows a move); bring them along.
        game::UpdateMatrixRw(&vehicle->entity.placement);
        game::UpdateEntityRwFrame(&vehicle->entity);
        game::EntityAfterMove(&vehicle->entity);
        if (log.moped < kLogCap) {
          ++log.moped;
          core::WriteLogLine("Bike stand: club moped was lying at its spot; stood up");
        }
        break;
      }
    }
  }
}

}  // namespace club
