#pragma once
// The game's object pools: an entry array, a flag byte per entry (top bit set
// marks a free slot, the low seven bits count the slot's reuse) and the entry
// count. The layout is the same for every pool and on both builds.
#include <cstddef>
#include <cstdint>

#include "game/game_addr.h"

namespace game {

struct Pool {
  Ptr32<uint8_t> entries;  // slot i at entries + i * entry size
  Ptr32<uint8_t> flags;    // one byte per slot
  int32_t size;
};
static_assert(offsetof(Pool, entries) == 0x00);
static_assert(offsetof(Pool, flags) == 0x04);
static_assert(offsetof(Pool, size) == 0x08);

constexpr uint8_t kPoolSlotFree = 0x80;

// Bytes between two entries of the pools the plug-in reads.
constexpr uint32_t kPedPoolEntrySize = 1752;
constexpr uint32_t kBuildingPoolEntrySize = 100;

}  // namespace game
