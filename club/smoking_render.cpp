#include "club/smoking_render.h"

namespace club {

// The smoking props arrive with the club; until then nothing is drawn.
void SmokingPropsRenderHook(CPed*) {}

}  // namespace club
