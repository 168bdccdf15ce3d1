#include "city/city_actors.h"

#include "city/state.h"
#include "club/actor_lookup.h"
#include "club/club_security.h"

namespace city {

namespace {

std::span<club::ActorRecord> CityActorTable() { return City().CityActors; }

}  // namespace

void RegisterCityActors() {
  club::SetCityActorSource(&CityActorTable);
  club::SetCityVehicleActorSource(&FindCityActorForVehicle);
}

club::ActorRecord* FindCityActorForVehicle(const CEntity*) { return nullptr; }

}  // namespace city
