#pragma once
// The city traffic's peds as the rest of the plug-in asks about them.
#include "club/records.h"
#include "game/entity.h"

namespace city {

// Hands CityActors to the club's ped lookup, which searches it after the
// club's own cast. Called once at start-up.
void RegisterCityActors();

// The record of the driver of the city car that is this entity; null until
// the city traffic places cars.
club::ActorRecord* FindCityActorForVehicle(const CEntity* entity);

}  // namespace city
