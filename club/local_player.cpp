/*
 * Finds the local player's ped: the game's own lookup first and, when that yields nothing, a walk
 * over the ped pool's raw memory. Each read of the pool pointer, the pool header, the flag bytes
 * and the entries comes after a readability check.
 */
#include "club/local_player.h"

#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/functions.h"
#include "game/pool.h"
#include "game/version.h"

namespace club {

namespace {

bool Readable(uintptr_t at, size_t n) {
  return at != 0 && game::IsMemoryRangeReadable(reinterpret_cast<const void*>(at), n);
}

// The first used slot holding a player-type ped with an RW object.
CPed* ScanPedPoolForPlayer() {
  // The symbol resolves to a cell that holds the pool's address, so the cell and then the header
  // it points to are checked in turn.
  const uintptr_t pointer = game::Resolve(game::Sym::PedPool);
  if (!Readable(pointer, 4)) return nullptr;
  const uintptr_t poolAt = game::ReadGame<uint32_t>(pointer);
  if (!Readable(poolAt, sizeof(game::Pool))) return nullptr;
  const game::Pool pool = game::ReadGame<game::Pool>(poolAt);
  // A size beyond the game's own limit means the pool is not what it seems.
  if (pool.size < 1 || pool.size > 999 || !pool.entries || !pool.flags) return nullptr;
  const size_t count = static_cast<size_t>(pool.size);
  const uintptr_t entries = pool.entries.raw;
  const uintptr_t flags = pool.flags.raw;
  // Both arrays are checked whole once, so the loop below reads flags and entries without further
  // checks.
  if (!Readable(flags, count) || !Readable(entries, count * game::kPedPoolEntrySize)) return nullptr;
  for (size_t i = 0; i < count; ++i) {
    if (game::ReadGame<uint8_t>(flags + i) & game::kPoolSlotFree) continue;
    const uintptr_t ped = entries + i * game::kPedPoolEntrySize;
    // Only ped type 0 is taken. The first match in slot order wins, even if a later slot holds
    // another.
    if (game::ReadGame<int32_t>(ped + offsetof(CPed, pedType)) != 0) continue;
    if (game::ReadGame<uint32_t>(ped + offsetof(CEntity, rwObject)) == 0) continue;
    return reinterpret_cast<CPed*>(ped);
  }
  return nullptr;
}

}  // namespace

CPed* GetLocalPlayerPed() {
  if (CPed* found = game::FindPlayerPed()) return found;
  return ScanPedPoolForPlayer();
}

}  // namespace club
