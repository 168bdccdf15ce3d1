/*
 * Reads the game's object pool through the shared pool reader with this pool's entry size and slot
 * limit, and maps an entity pointer to its handle.
 */
#include "club/object_pool.h"

#include "game/addresses.h"

namespace club {

namespace {
constexpr uint32_t kObjectPoolEntrySize = 416;
constexpr int32_t kObjectPoolMaxSlots = 20000;
}  // namespace

std::optional<game::PoolView> ReadObjectPool() {
  return game::ReadPool(game::Resolve(game::Sym::ObjectPool), kObjectPoolEntrySize, kObjectPoolMaxSlots);
}

int32_t ObjectPoolHandle(const CEntity* entity) {
  if (!entity) return -1;
  const std::optional<game::PoolView> pool = ReadObjectPool();
  return pool ? pool->HandleOf(reinterpret_cast<uintptr_t>(entity)) : -1;
}

}  // namespace club
