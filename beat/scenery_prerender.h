#pragma once
// The PreRender hook of the eight scenery vtables. Until the scenery bounce is
// built it only runs the game's own entity PreRender.
#include <cstdint>

#include "game/game_addr.h"

struct CEntity;

// The game's entity PreRender that verification found in the eight slots
// (Steam address; translated for 1.0 EN).
constexpr uint32_t kEntityPreRenderFunction = 0x4886F0;

void QL_THISCALL SceneryPreRenderHook(CEntity* entity);
