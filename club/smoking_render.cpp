#include "club/smoking_render.h"

// The smoking props arrive with the club; until then nothing is drawn.
void SmokingPropsRenderHook(CPed*) {}
