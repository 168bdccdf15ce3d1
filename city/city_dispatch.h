#pragma once
// The city cars' control step. Under VC:MP every automobile's ProcessControl
// runs through VC:MP's handler in the automobile vtable; the city takes that
// slot over once, sends its own live cars straight to the game's stock
// ProcessControl (they are local to this client) framed by its set-up and
// supervision, and passes every other car on to the handler that was there.
#include <cstdint>

#include "city/records.h"
#include "game/entity.h"
#include "game/game_addr.h"

namespace city {

// Tried on every city tick while the traffic is on: once the stock code,
// VC:MP's ownership of the slot and the slot's protection all check out,
// the slot is written and the dispatch stays for the run. A failed try
// changes and logs nothing.
void InstallCityControlDispatch();

// What the automobile vtable's ProcessControl slot holds once installed: a
// member call on the car, as the slot's own form.
void QL_THISCALL CityProcessControlHook(CVehicle* car);

// The car is, at this moment, a city car the plug-in drives: no passenger,
// not the player's, a live slot holds it under a handle that still resolves,
// not released, and its slot's driver (a valid city actor) sits at its wheel.
bool IsLiveCityCar(const CVehicle* car);
// The same, answering the index of the slot that matched (-1 when none).
int32_t MatchLiveCityCar(const CVehicle* car);

}  // namespace city
