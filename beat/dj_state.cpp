#include "beat/dj_state.h"

bool DjMode = false;
bool DjClockLive = false;
