#include "beat/dj_state.h"

#include "game/binding.h"

bool DjMode = false;
bool DjClockLive = false;

bool IsAnimationHeld() { return IsGamePaused() || (DjMode && !DjClockLive); }
