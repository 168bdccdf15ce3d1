#include "club/stage_props.h"

uint64_t StagePropPreRenderTick = 0;

// The stage props arrive with the club's stage; until then none is placed,
// logged or moved.
void UpdateStageProps() {}
void LogStagePropPreRender(CEntity*) {}
void ApplyStagePropBounce(CEntity*, const char*) {}
