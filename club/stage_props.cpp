#include "club/stage_props.h"
#include "bounce/extension_points.h"
#include "bounce/render_restore.h"
#include "club/stage_prop_restore.h"
#include "club/state.h"
#include "platform/clock.h"

namespace club {

// The stage props arrive with the club's stage; until then none is placed,
// logged or moved.
void UpdateStageProps() {}
void LogStagePropPreRender(CEntity*) {}
void ApplyStagePropBounce(CEntity*, const char*) {}

void BounceStagePropAfterPreRender(CEntity* prop) {
  Club().StagePropPreRenderTick = platform::TickCount64();
  ApplyStagePropBounce(prop, "PreRender");
}

void RegisterStagePropHandlers() {
  bounce::SceneryRoute route;
  route.entityType = kEntityObject;
  route.firstModel = 6000;
  route.lastModel = 6002;
  route.before = &LogStagePropPreRender;
  route.after = &BounceStagePropAfterPreRender;
  bounce::AddSceneryRoute(route);
  bounce::SetStagePropRestorer(&RestoreStagePropFrame);
}

}  // namespace club
