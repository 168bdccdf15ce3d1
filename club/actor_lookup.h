#pragma once
// Telling the plug-in's own peds from the game's: the record that placed a
// ped, searched in the club's cast and then in the city traffic's table,
// which the city hands over at start-up.
#include "club/records.h"
#include "club/state.h"
#include "game/entity.h"

namespace club {

// The city's table, searched after the club's own; null forgets it.
void SetCityActorSource(ActorTableSource source);

// The first record, the club's before the city's, whose ped is this one and
// whose handle still resolves to it in the game's ped pool (a record whose
// handle went stale is passed over). Null for a null ped, when there is no
// readable ped pool, or when no record holds the ped.
ActorRecord* FindActorByPed(const CPed* ped);

}  // namespace club
