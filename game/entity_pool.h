#pragma once
// A pool of the game's entities as the building scan reads it: a slot array,
// one flag byte per slot and the slot count.
#include <cstddef>
#include <cstdint>

#include "game/game_addr.h"

namespace game {

struct EntityPool {
  Ptr32<uint8_t> entities;  // slot i at entities + i * stride
  Ptr32<uint8_t> flags;     // one byte per slot; top bit set = free
  int32_t size;
};
static_assert(offsetof(EntityPool, entities) == 0x00);
static_assert(offsetof(EntityPool, flags) == 0x04);
static_assert(offsetof(EntityPool, size) == 0x08);

constexpr uint8_t kPoolSlotFree = 0x80;

// The two pools of building entities, each reached through a pointer
// variable of the game (1.0 EN, Steam), scanned in this order. Their slots
// are 100 bytes apart.
constexpr uint32_t kBuildingPoolPointerRetail[2] = {0x97F240, 0x978834};
constexpr uint32_t kBuildingPoolPointerSteam[2] = {0x97E248, 0x97783C};
constexpr uint32_t kBuildingPoolStride = 100;

}  // namespace game
