#pragma once
// The game's camera objects and the ped, vehicle and pad fields the free
// camera reads and writes (1.0 EN layouts). Only those fields, each offset
// pinned; the objects are read through these overlays after their range was
// found readable.
#include <cstddef>
#include <cstdint>

#include "game/entity.h"
#include "game/game_addr.h"
#include "game/rw_types.h"

// One of TheCamera's cameras (CCam).
struct CCam {
  uint8_t unused00[0x0C];
  uint16_t mode;  // kCamModeFollowPed on foot
  uint8_t unused0E[0xB4 - 0x0E];
  float fov;
  uint8_t unusedB8[0x168 - 0xB8];
  game::RwV3d front;
  game::RwV3d source;
  uint8_t unused180[0x18C - 0x180];
  game::RwV3d up;
  uint8_t unused198[0x1B0 - 0x198];
  game::Ptr32<CEntity> targetEntity;  // CamTargetEntity
};
static_assert(offsetof(CCam, mode) == 0x0C);
static_assert(offsetof(CCam, fov) == 0xB4);
static_assert(offsetof(CCam, front) == 0x168);
static_assert(offsetof(CCam, source) == 0x174);
static_assert(offsetof(CCam, up) == 0x18C);
static_assert(offsetof(CCam, targetEntity) == 0x1B0);

namespace game {

constexpr uint16_t kCamModeFollowPed = 4;

// The vehicle's move speed, units per 1/50 s.
struct VehicleMoveFields {
  uint8_t unused00[0x70];
  float moveSpeedX;
  float moveSpeedY;
};
static_assert(offsetof(VehicleMoveFields, moveSpeedX) == 0x70);
static_assert(offsetof(VehicleMoveFields, moveSpeedY) == 0x74);

// CPlaceable starts 4 bytes into an entity (behind the vtable).
constexpr uint32_t kPlaceableOffset = 4;
// The ped states the idle diagnostic counts as standing.
constexpr int32_t kPedStateNone = 0;
constexpr int32_t kPedStateIdle = 1;
constexpr int32_t kPedStateFight = 0x11;

}  // namespace game
