#include "beat/render_restore.h"

// The lists arrive with the render-time bounce; nothing to reserve before.
void ReserveRenderRestoreLists() {}

// Nothing is deformed yet, so nothing waits to be put back.
void RestoreRenderFrames() {}
