#include "bounce/extension_points.h"

namespace bounce {

namespace {

struct Registrations {
  TransportPreRenderHandler transport[kMaxRenderHandlers] = {};
  size_t transportCount = 0;
  SceneryRoute scenery[kMaxRenderHandlers] = {};
  size_t sceneryCount = 0;
};

constinit Registrations g;

bool Covers(const SceneryRoute& r, uint8_t entityType, int32_t model) {
  return r.entityType == entityType && model >= r.firstModel && model <= r.lastModel;
}

}  // namespace

bool AddTransportPreRenderBefore(TransportPreRenderHandler handler) {
  for (size_t i = 0; i < g.transportCount; ++i)
    if (g.transport[i] == handler) return true;
  if (!handler || g.transportCount >= kMaxRenderHandlers) return false;
  g.transport[g.transportCount++] = handler;
  return true;
}

void RunTransportPreRenderBefore(CVehicle* vehicle) {
  for (size_t i = 0; i < g.transportCount; ++i) g.transport[i](vehicle);
}

bool AddSceneryRoute(const SceneryRoute& route) {
  for (size_t i = 0; i < g.sceneryCount; ++i) {
    const SceneryRoute& r = g.scenery[i];
    if (r.entityType == route.entityType && r.firstModel == route.firstModel && r.lastModel == route.lastModel &&
        r.before == route.before && r.after == route.after)
      return true;
  }
  if (g.sceneryCount >= kMaxRenderHandlers) return false;
  g.scenery[g.sceneryCount++] = route;
  return true;
}

void RunSceneryRoutesBefore(CEntity* entity, uint8_t entityType, int32_t model) {
  for (size_t i = 0; i < g.sceneryCount; ++i)
    if (g.scenery[i].before && Covers(g.scenery[i], entityType, model)) g.scenery[i].before(entity);
}

void RunSceneryRoutesAfter(CEntity* entity, uint8_t entityType, int32_t model) {
  for (size_t i = 0; i < g.sceneryCount; ++i)
    if (g.scenery[i].after && Covers(g.scenery[i], entityType, model)) g.scenery[i].after(entity);
}

void ResetExtensionPointsForTest() { g = Registrations(); }

}  // namespace bounce
