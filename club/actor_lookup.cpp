/*
 * Maps a game ped back to the actor record that placed it. FindIn accepts a record only when its
 * ped pointer matches and its handle still resolves to that pointer in the ped pool.
 * FindActorByPed searches the club's table first, then the table registered through
 * SetCityActorSource.
 */
#include "club/actor_lookup.h"

#include <optional>

#include "game/pool.h"

namespace club {

namespace {

ActorRecord* FindIn(std::span<ActorRecord> records, const CPed* ped, const game::PoolView& pool) {
  for (ActorRecord& record : records)
    if (record.ped == ped && pool.Resolve(record.handle) == reinterpret_cast<uintptr_t>(ped)) return &record;
  return nullptr;
}

}  // namespace

void SetCityActorSource(ActorTableSource source) { Club().cityActors = source; }

ActorRecord* FindActorByPed(const CPed* ped) {
  if (!ped) return nullptr;
  const std::optional<game::PoolView> pool = game::ReadPedPool();
  if (!pool) return nullptr;
  if (ActorRecord* found = FindIn(Club().ClubActors, ped, *pool)) return found;
  // With no city source registered, only the club's table is searched.
  return Club().cityActors ? FindIn(Club().cityActors(), ped, *pool) : nullptr;
}

}  // namespace club
