#include "display/widescreen.h"

// The widescreen correction is not built yet: nothing is read or written.
void ApplyWidescreenSettings() {}
