#pragma once
// The club's stage props, the last step of each game-process frame.
#include <cstdint>

struct CEntity;

namespace club {

void UpdateStageProps();

// Called by the scenery PreRender hook for every object with a model id from
// 6000 to 6002.
void LogStagePropPreRender(CEntity* prop);
// A stage prop's bounce, right after its stock PreRender ("PreRender") or from
// the game-process update ("game-process update").
void ApplyStagePropBounce(CEntity* prop, const char* path);

// The stage prop's side of the scenery PreRender, behind the prop's stock
// PreRender: notes the time and bounces the prop.
void BounceStagePropAfterPreRender(CEntity* prop);
// Hands the stage props (objects of models 6000 to 6002) to the club inside
// the scenery PreRender, and their frame changes back to it after the frame.
void RegisterStagePropHandlers();

}  // namespace club
