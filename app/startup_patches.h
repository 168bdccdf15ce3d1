#pragma once
// The render patches the start-up applied, kept for the re-attachment of the
// transport hooks (empty before the start-up applied them).
#include "game/patch.h"

namespace app {

game::PatchPlan& StartupPatches();

}  // namespace app
