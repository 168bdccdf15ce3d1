#include "beat/dj_state.h"
#include "beat/state.h"
#include "game/binding.h"

namespace beat {

bool IsAnimationHeld() { return game::IsGamePaused() || (Beat().DjMode && !Beat().DjClockLive); }

}  // namespace beat
