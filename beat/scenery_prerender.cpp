/*
 * Runs the game's entity PreRender, with its address resolved on every call, inside a StageScope
 * tagged with the entity's 16-bit model value, or -1 for a null entity.
 */
#include "beat/scenery_prerender.h"

#include "core/game_binding.h"
#include "core/stage.h"
#include "game/call.h"

void QL_THISCALL SceneryPreRenderHook(CEntity* entity) {
  int32_t model = entity ? game::ReadGame<int16_t>(reinterpret_cast<uintptr_t>(entity) + 0x5C) : -1;
  StageScope stage("scenery PreRender", model);
  game::CallGameThis<void(CEntity*)>(static_cast<game::GameAddr>(ResolveGameAddress(kEntityPreRenderFunction)),
                                     entity);
}
