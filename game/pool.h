#pragma once
// The game's object pools: an entry array, a flag byte per entry (top bit set
// marks a free slot, the low seven bits count the slot's reuse) and the entry
// count. The layout is the same for every pool and on both builds.
//
// A pool handle names an entry for as long as the entry holds the same
// object: index << 8 with the slot's flag byte below. Once the slot is freed
// or reused its flag byte changes, and the handle no longer resolves.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "game/entity.h"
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
constexpr uint32_t kVehiclePoolEntrySize = 1500;
constexpr uint32_t kBuildingPoolEntrySize = 100;

// The game never makes a ped pool of more slots; a larger size means the
// memory is not the pool it seems to be.
constexpr int32_t kPedPoolMaxSlots = 999;
// Nor a vehicle pool of more than this.
constexpr int32_t kVehiclePoolMaxSlots = 4096;

constexpr int32_t PoolHandle(int32_t index, uint8_t flag) { return index << 8 | flag; }

// A pool as read from the game, after its checks: the pool and its pointer
// readable, its size in 1..the caller's limit, every flag byte and entry
// readable. Valid until the game changes the pool.
struct PoolView {
  uintptr_t entries = 0;
  uintptr_t flags = 0;
  int32_t size = 0;
  uint32_t entrySize = 0;

  // The entry the handle names; 0 when the handle is negative, its index is
  // not below the size, or the slot's flag byte is free or differs from the
  // handle's low byte.
  uintptr_t Resolve(int32_t handle) const;
  // The handle of the object at an entry of this pool (its address); -1
  // when the address is no entry of the pool or the slot is free.
  int32_t HandleOf(uintptr_t entry) const;
  // The object in slot `index` (0 <= index < size); null while the slot is
  // free. For the walks over a whole pool.
  template <class T>
  T* Live(int32_t index) const {
    if (ReadGame<uint8_t>(flags + static_cast<uintptr_t>(index)) & kPoolSlotFree) return nullptr;
    return reinterpret_cast<T*>(entries + static_cast<uintptr_t>(index) * entrySize);
  }
};

// The pool whose pointer is stored at pointerAt (an address in the running
// process); nothing when that pointer, the pool or its arrays are not
// readable or the size is outside 1..maxSize.
std::optional<PoolView> ReadPool(uintptr_t pointerAt, uint32_t entrySize, int32_t maxSize);

// The game's ped pool (CPools::ms_pPedPool) on the running build.
std::optional<PoolView> ReadPedPool();

// The game's vehicle pool (CPools::ms_pVehiclePool) on the running build.
std::optional<PoolView> ReadVehiclePool();

// The ped a handle names in the game's ped pool; null when there is no
// readable pool or the handle does not resolve.
CPed* ResolvePedHandle(int32_t handle);

}  // namespace game
