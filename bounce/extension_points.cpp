/*
 * Keeps two fixed lists in the shared Bounce() state, transport pre-render handlers and scenery
 * routes, each capped at kMaxRenderHandlers, and runs them from the render hooks in the order they
 * were added. The duplicate check comes before the capacity check, so adding an entry that is
 * already present still returns true when the list is full.
 */
#include "bounce/extension_points.h"
#include "bounce/state.h"

namespace bounce {

namespace {

// The model range is inclusive at both ends; for example, a route for models 100..105 covers 100
// and 105, but only for its own entity type.
bool Covers(const SceneryRoute& r, uint8_t entityType, int32_t model) {
  return r.entityType == entityType && model >= r.firstModel && model <= r.lastModel;
}

}  // namespace

bool AddTransportPreRenderBefore(TransportPreRenderHandler handler) {
  for (size_t i = 0; i < Bounce().extensions.transportCount; ++i)
    if (Bounce().extensions.transport[i] == handler) return true;
  // A null handler is refused here, so the run loop never calls through a null entry.
  if (!handler || Bounce().extensions.transportCount >= kMaxRenderHandlers) return false;
  Bounce().extensions.transport[Bounce().extensions.transportCount++] = handler;
  return true;
}

void RunTransportPreRenderBefore(CVehicle* vehicle) {
  for (size_t i = 0; i < Bounce().extensions.transportCount; ++i) Bounce().extensions.transport[i](vehicle);
}

bool AddSceneryRoute(const SceneryRoute& route) {
  for (size_t i = 0; i < Bounce().extensions.sceneryCount; ++i) {
    const SceneryRoute& r = Bounce().extensions.scenery[i];
    if (r.entityType == route.entityType && r.firstModel == route.firstModel && r.lastModel == route.lastModel &&
        r.before == route.before && r.after == route.after)
      return true;
  }
  if (Bounce().extensions.sceneryCount >= kMaxRenderHandlers) return false;
  Bounce().extensions.scenery[Bounce().extensions.sceneryCount++] = route;
  return true;
}

// A route may carry only one of its two handlers; a route without a before handler is passed over
// on this pass and still runs on the after pass.
void RunSceneryRoutesBefore(CEntity* entity, uint8_t entityType, int32_t model) {
  for (size_t i = 0; i < Bounce().extensions.sceneryCount; ++i)
    if (Bounce().extensions.scenery[i].before && Covers(Bounce().extensions.scenery[i], entityType, model))
      Bounce().extensions.scenery[i].before(entity);
}

void RunSceneryRoutesAfter(CEntity* entity, uint8_t entityType, int32_t model) {
  for (size_t i = 0; i < Bounce().extensions.sceneryCount; ++i)
    if (Bounce().extensions.scenery[i].after && Covers(Bounce().extensions.scenery[i], entityType, model))
      Bounce().extensions.scenery[i].after(entity);
}

}  // namespace bounce
