#pragma once
// The city traffic's peds (CityActors) as the city and the rest of the
// plug-in ask about them.
#include <cstdint>

#include "club/records.h"
#include "game/entity.h"
#include "game/pool.h"

namespace city {

// Hands CityActors to the club's ped lookup, which searches it after the
// club's own cast, and the traffic switch to club control. Called once at
// start-up.
void RegisterCityActors();

// The actor's ped when its handle still resolves to it in the pool, hidden
// or not; null otherwise.
CPed* ResolvedActorPed(const club::ActorRecord& actor, const game::PoolView& peds);
// It has a ped, the handle resolves to that ped, and it is not hidden.
bool IsValidCityActor(const club::ActorRecord& actor, const game::PoolView& peds);
// The ped sits in that car (its in-vehicle flag set and the car as its
// vehicle).
bool PedSitsIn(const CPed* ped, const CVehicle* car);

// The record of the driver of the city car that is this entity: the slot's
// driver entry for a slot's car, a shared record carrying the car's model
// for a retired car; null for anything else, a car the game deleted, or
// without a readable vehicle pool.
club::ActorRecord* FindCityActorForVehicle(const CEntity* entity);

// The number of distinct ped models among the valid actors of
// CityActors[first, last), counting at most 64 models.
int32_t CountDistinctActorModels(int32_t first, int32_t last);

}  // namespace city
