/*
 * Puts at most one walker ped ahead of the player per call, into the first of the first
 * kCityWalkerCount CityActors entries that has no ped or was removed. An entry whose hidden ped
 * still resolves in the ped pool gets that ped shown again with its old model. Otherwise a new ped
 * is made from CityWalkerModels in turn, and only while the ped pool has enough free entries. The
 * spawn point must be found and the model loaded before any ped changes. The entry is then
 * refilled and the model counter advanced.
 */
#include "city/walker_spawn.h"

#include <optional>

#include "city/city_actors.h"
#include "city/records.h"
#include "city/road_graph.h"
#include "city/spawn_point.h"
#include "city/state.h"
#include "club/crowd_game.h"
#include "club/ped_memory.h"
#include "club/records.h"
#include "core/log.h"
#include "game/functions.h"
#include "game/pool.h"

namespace city {

namespace {

// A new ped is made only while at least this many ped pool entries are free.
constexpr int32_t kPedHeadroom = 31;
constexpr int32_t kStreamFlags = 2;
constexpr uint8_t kCreatedByRandom = 2;

int32_t FreeEntries(const game::PoolView& pool) {
  int32_t free = 0;
  for (int32_t i = 0; i < pool.size; ++i)
    if (game::ReadGame<uint8_t>(pool.flags + static_cast<uintptr_t>(i)) & game::kPoolSlotFree) ++free;
  return free;
}

// The counter wraps over the 21 models. Example: a counter of 23 gives index 2, which is model 12.
int32_t ModelOfTurn(uint32_t counter) { return CityWalkerModels[counter % CityWalkerModels.size()]; }

}  // namespace

bool IsExcludedWalkerSpot(int32_t model, float x, float y) {
  if (model != 25 && model != 26 && model != 45) return false;
  return x >= -460.0f && x <= -220.0f && y >= -640.0f && y <= -440.0f;
}

void SpawnCityWalker(CPed* player) {
  CityState& city = City();
  // The table must hold at least kCityWalkerCount entries before it is indexed.
  if (!player || city.CityActors.size() < static_cast<size_t>(kCityWalkerCount)) return;
  const std::optional<game::PoolView> peds = game::ReadPedPool();
  if (!peds) return;
  club::ActorRecord* entry = nullptr;
  for (int32_t j = 0; j < kCityWalkerCount && !entry; ++j) {
    club::ActorRecord& a = city.CityActors[static_cast<size_t>(j)];
    if (!a.ped || a.removed) entry = &a;
  }
  if (!entry) return;

  // Only a hidden ped that is still the game's is shown again.
  CPed* own = entry->ped ? ResolvedActorPed(*entry, *peds) : nullptr;
  int32_t model = 0;
  if (own) {
    model = entry->model;
  } else {
    if (FreeEntries(*peds) < kPedHeadroom) return;
    model = ModelOfTurn(city.CityWalkerModelCounter);
  }

  CityVec3 p;
  float heading = 0.0f;
  if (!FindSpawnPointAhead(player, false, p, heading)) return;

  // A reused ped keeps its model, so at an excluded spot nothing is done. A new ped tries the next
  // model once. Example: counter 13 gives model 45; if that is excluded, counter 14 gives 49.
  if (IsExcludedWalkerSpot(model, p.x, p.y)) {
    if (own) return;
    model = ModelOfTurn(++city.CityWalkerModelCounter);
    if (IsExcludedWalkerSpot(model, p.x, p.y)) return;
  }

  game::streaming::RequestModel(model, kStreamFlags);
  // The model is requested each call; while it is not loaded the call returns, and a later call
  // tries again.
  if (!club::IsModelLoaded(model)) return;

  CPed* ped = own;
  if (!ped) ped = game::AddPed(4 + game::PedTypeOffsetOfModel(model), model, {p.x, p.y, p.z}, 0);
  if (!ped) return;

  // The reused ped has its fire put out and is set idle. It is then made visible and colliding
  // again, moved to the point and added back to the world.
  if (own) {
    PutOutPedFire(ped);
    club::MakePedIdle(ped);
    ped->entity.flags52 |= kEntityVisibleFlag;
    ped->entity.flags51 |= kEntityCollisionFlag;
    ped->entity.placement.pos = {p.x, p.y, p.z};
    game::AddToWorld(&ped->entity);
  }

  // The entry is given a default record first, and then the new ped's fields are written.
  club::AssignActorRecord(*entry, club::ActorRecord{});
  entry->ped = ped;
  // The pool handle lets FindActorByPed confirm later that this record still owns the ped.
  entry->handle = peds->HandleOf(reinterpret_cast<uintptr_t>(ped));
  entry->model = model;
  entry->home = {p.x, p.y, p.z};

  ped->byte160 = kCreatedByRandom;
  *club::GetPedHealthPtr(ped) = 100.0f;
  ped->byte5DC = 0;
  game::SetRotateZOnly(&ped->entity.placement, heading);
  // CityRandom() & 7 picks one of eight wander directions, 0..7.
  game::PedSetWanderDirection(ped, static_cast<int32_t>(CityRandom() & 7u));

  // The counter advances for reused peds as well as new ones.
  ++city.CityWalkerModelCounter;
  if (city.logCounts.walkersCreated < kCityRepeatedLines) {
    ++city.logCounts.walkersCreated;
    core::LogLine("City walker created model=%d", model);
  }
}

}  // namespace city
