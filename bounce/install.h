#pragma once
// The bounce's patches of game code, collected into the start-up's plan: the
// transport vehicles' Render and PreRender slots, the cutscene object's
// slots, the light call sites and the scenery PreRender slots, in that order.
#include "game/patch.h"

namespace bounce {

void Install(game::PatchPlan& plan);

}  // namespace bounce
