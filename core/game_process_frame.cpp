#include "core/game_process_frame.h"

// The component updates join here in their fixed order as they are built.
void OnGameProcessFrame() {}
