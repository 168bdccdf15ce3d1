#pragma once
// The game's object pools: an entry array, a flag byte per entry (top bit set
// marks a free slot, the low seven bits count the slot's reuse) and the entry
// count. The layout is the same for every pool and on both builds.
#include <cstddef>
#include <cstdint>

#include "game/game_addr.h"

struct CPool {
  game::Ptr32<uint8_t> entries;
  game::Ptr32<uint8_t> flags;
  int32_t size;
};
static_assert(offsetof(CPool, entries) == 0x00);
static_assert(offsetof(CPool, flags) == 0x04);
static_assert(offsetof(CPool, size) == 0x08);

constexpr uint8_t kPoolSlotFree = 0x80;
// Bytes between two peds of the ped pool.
constexpr uint32_t kPedPoolEntrySize = 1752;
