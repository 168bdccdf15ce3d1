/*
 * Puts every bounce patch into the start-up plan by calling each group's installer one after
 * another.
 */
#include "bounce/install.h"

#include "bounce/ped_render_hooks.h"
#include "bounce/scenery_prerender.h"
#include "bounce/vehicle_render_hooks.h"

namespace bounce {

void Install(game::PatchPlan& plan) {
  InstallTransportHooks(plan);
  InstallCutsceneHooks(plan);
  InstallLightHooks(plan);
  InstallSceneryHooks(plan);
}

}  // namespace bounce
