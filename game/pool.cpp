/*
 * Reads a game pool through the pointer that holds it. Each pointer and array is checked for
 * readability, and the size against a limit, before any later read, and the result is a PoolView.
 * Handles map to entries by their index and the slot's flag byte.
 */
#include "game/pool.h"

#include "game/addresses.h"
#include "game/binding.h"

namespace game {

// Handle 0x0305 names index 3 and needs the flag byte 0x05 there. A freed slot has its top bit set
// and a reused one a different count, so both answer 0.
uintptr_t PoolView::Resolve(int32_t handle) const {
  if (handle < 0) return 0;
  const int32_t index = handle >> 8;
  if (index >= size) return 0;
  const uint8_t flag = ReadGame<uint8_t>(flags + static_cast<uint32_t>(index));
  if ((flag & kPoolSlotFree) || flag != static_cast<uint8_t>(handle & 0xFF)) return 0;
  return entries + static_cast<uintptr_t>(index) * entrySize;
}

int32_t PoolView::HandleOf(uintptr_t entry) const {
  // entrySize is checked before the modulo, and an address that falls between two entries answers
  // -1.
  if (entry < entries || entrySize == 0 || (entry - entries) % entrySize != 0) return -1;
  const uintptr_t index = (entry - entries) / entrySize;
  if (index >= static_cast<uintptr_t>(size)) return -1;
  const uint8_t flag = ReadGame<uint8_t>(flags + index);
  if (flag & kPoolSlotFree) return -1;
  return PoolHandle(static_cast<int32_t>(index), flag);
}

std::optional<PoolView> ReadPool(uintptr_t pointerAt, uint32_t entrySize, int32_t maxSize) {
  if (!pointerAt || !IsMemoryRangeReadable(reinterpret_cast<const void*>(pointerAt), 4)) return std::nullopt;
  const uintptr_t poolAt = ReadGame<uint32_t>(pointerAt);
  if (!poolAt || !IsMemoryRangeReadable(reinterpret_cast<const void*>(poolAt), sizeof(Pool))) return std::nullopt;
  const Pool pool = ReadGame<Pool>(poolAt);
  // The size is bounded before count * entrySize is formed, so the readable test covers at most
  // maxSize entries.
  if (pool.size < 1 || pool.size > maxSize || !pool.entries || !pool.flags) return std::nullopt;
  const size_t count = static_cast<size_t>(pool.size);
  if (!IsMemoryRangeReadable(pool.flags.get(), count) || !IsMemoryRangeReadable(pool.entries.get(), count * entrySize))
    return std::nullopt;
  return PoolView{pool.entries.raw, pool.flags.raw, pool.size, entrySize};
}

std::optional<PoolView> ReadPedPool() { return ReadPool(Resolve(Sym::PedPool), kPedPoolEntrySize, kPedPoolMaxSlots); }

std::optional<PoolView> ReadVehiclePool() {
  return ReadPool(Resolve(Sym::VehiclePool), kVehiclePoolEntrySize, kVehiclePoolMaxSlots);
}

CPed* ResolvePedHandle(int32_t handle) {
  const std::optional<PoolView> pool = ReadPedPool();
  return pool ? reinterpret_cast<CPed*>(pool->Resolve(handle)) : nullptr;
}

}  // namespace game
