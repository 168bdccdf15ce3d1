#include "city/city_actors.h"

#include "city/state.h"
#include "club/actor_lookup.h"

namespace city {

namespace {

std::span<club::ActorRecord> CityActorTable() { return City().CityActors; }

}  // namespace

void RegisterCityActors() { club::SetCityActorSource(&CityActorTable); }

club::ActorRecord* FindCityActorForVehicle(const CEntity*) { return nullptr; }

}  // namespace city
