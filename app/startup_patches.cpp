/*
 * Keeps one PatchPlan, created on first call and shared by reference.
 */
#include "app/startup_patches.h"

namespace app {

game::PatchPlan& StartupPatches() {
  static game::PatchPlan plan;
  return plan;
}

}  // namespace app
