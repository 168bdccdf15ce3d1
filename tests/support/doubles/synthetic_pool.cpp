/*
 * Lays out pools as the game reads them, all in the synthetic game's memory: an entry array, one
 * flag byte per slot, and a game::Pool record pointing at both. TakeSlot, FreeSlot and
 * HandleOfSlot work straight on those arrays and find a slot by pointer arithmetic, so any entry
 * passed in must lie inside the entry array.
 */
#include "tests/support/doubles/synthetic_pool.h"

#include <cstring>

namespace sim {

namespace {

constexpr uint8_t kFree = game::kPoolSlotFree;

size_t IndexOf(const uint8_t* entries, uint32_t entrySize, const void* entry) {
  // Byte distance divided by the entry size: an entry two records in gives 2.
  return static_cast<size_t>(static_cast<const uint8_t*>(entry) - entries) / entrySize;
}

}  // namespace

game::Pool* MakePool(SyntheticGame& game, int32_t slots, uint32_t entrySize, uint8_t*& entries, uint8_t*& flags) {
  entries = static_cast<uint8_t*>(game.Allocate(static_cast<size_t>(slots) * entrySize));
  flags = static_cast<uint8_t*>(game.Allocate(static_cast<size_t>(slots)));
  // Every slot starts free.
  std::memset(flags, kFree, static_cast<size_t>(slots));
  auto* pool = static_cast<game::Pool*>(game.Allocate(sizeof(game::Pool)));
  pool->entries.set(entries);
  pool->flags.set(flags);
  pool->size = slots;
  return pool;
}

uint8_t* TakeSlot(uint8_t* entries, uint8_t* flags, int32_t slots, uint32_t entrySize) {
  for (int32_t i = 0; i < slots; ++i) {
    if (!(flags[i] & kFree)) continue;
    // Bumps the reuse count and keeps only the low seven bits: a count of 3 becomes 4, and 127
    // wraps to 0.
    flags[i] = static_cast<uint8_t>(((flags[i] & 0x7F) + 1) & 0x7F);
    uint8_t* at = entries + static_cast<size_t>(i) * entrySize;
    std::memset(at, 0, entrySize);
    return at;
  }
  return nullptr;
}

void FreeSlot(const uint8_t* entries, uint8_t* flags, uint32_t entrySize, const void* entry) {
  // Only the free bit is set; the reuse count stays, so the next TakeSlot of this slot carries on
  // from it.
  flags[IndexOf(entries, entrySize, entry)] |= kFree;
}

int32_t HandleOfSlot(const uint8_t* entries, const uint8_t* flags, uint32_t entrySize, const void* entry) {
  const size_t index = IndexOf(entries, entrySize, entry);
  return game::PoolHandle(static_cast<int32_t>(index), flags[index]);
}

void StandVehicle(CVehicle* vehicle, int16_t model, game::RwV3d position) {
  CEntity& e = vehicle->entity;
  // The status goes three bits above the type in the packed byte.
  e.typeAndStatus = static_cast<uint8_t>(kEntityStatusSimple << 3 | kEntityVehicle);
  e.modelIndex = model;
  e.flags51 = kEntityCollisionFlag;
  e.flags52 = kEntityVisibleFlag;
  e.placement.right = {1.0f, 0.0f, 0.0f};
  e.placement.up = {0.0f, 1.0f, 0.0f};
  e.placement.at = {0.0f, 0.0f, 1.0f};
  e.placement.pos = position;
  vehicle->health = 1000.0f;
}

}  // namespace sim
