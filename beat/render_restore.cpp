#include "beat/render_restore.h"

// The lists arrive with the render-time bounce; nothing to reserve before.
void ReserveRenderRestoreLists() {}
