#pragma once
// Where subsystems above the bounce act inside its render hooks. The bounce
// knows nothing of them: each registers here at start-up, and a hook runs
// what is registered for the object it draws.
#include <cstddef>
#include <cstdint>

#include "game/entity.h"

namespace bounce {

constexpr size_t kMaxRenderHandlers = 4;

// Run just before the game's PreRender of every transport vehicle, whether it
// bounces or not (the private taxi steers its cab here).
using TransportPreRenderHandler = void (*)(CVehicle* vehicle);
// False when the list is full; adding a handler twice keeps one.
bool AddTransportPreRenderBefore(TransportPreRenderHandler handler);
void RunTransportPreRenderBefore(CVehicle* vehicle);

// Scenery objects of an entity type and a model range that their owner bounces
// itself (the club's stage props). The scenery PreRender hook runs `before`
// on every PreRender of such an object and `after` behind its stock PreRender
// when the object is to bounce; it never bounces the object itself.
struct SceneryRoute {
  uint8_t entityType = 0;
  int32_t firstModel = 0;
  int32_t lastModel = -1;
  void (*before)(CEntity* entity) = nullptr;
  void (*after)(CEntity* entity) = nullptr;
};
// False when the list is full; a route with the same handlers and range is kept once.
bool AddSceneryRoute(const SceneryRoute& route);
void RunSceneryRoutesBefore(CEntity* entity, uint8_t entityType, int32_t model);
void RunSceneryRoutesAfter(CEntity* entity, uint8_t entityType, int32_t model);

// Forgets every registration (host tests only).
void ResetExtensionPointsForTest();

}  // namespace bounce
