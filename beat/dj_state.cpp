#include "beat/dj_state.h"

#include "game/binding.h"

namespace beat {

bool DjMode = false;
bool DjClockLive = false;

bool IsAnimationHeld() { return game::IsGamePaused() || (DjMode && !DjClockLive); }

}  // namespace beat
