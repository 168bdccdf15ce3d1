#pragma once
// Where subsystems above the bounce act inside its render hooks. The bounce
// knows nothing of them: each registers here at start-up, and a hook runs
// what is registered for the object it draws.
#include <cstddef>
#include <cstdint>

#include "bounce/records.h"
#include "game/entity.h"

namespace bounce {

// Handlers run just before the game's PreRender of every transport vehicle.
// False when the list is full; adding a handler twice keeps one.
bool AddTransportPreRenderBefore(TransportPreRenderHandler handler);
void RunTransportPreRenderBefore(CVehicle* vehicle);

// Scenery routes (see SceneryRoute). False when the list is full; a route with
// the same handlers and range is kept once.
bool AddSceneryRoute(const SceneryRoute& route);
void RunSceneryRoutesBefore(CEntity* entity, uint8_t entityType, int32_t model);
void RunSceneryRoutesAfter(CEntity* entity, uint8_t entityType, int32_t model);

}  // namespace bounce
