#include "club/video_dance_render.h"

namespace club {

// The video dances arrive with the club; until then a ped renders untouched.
void VideoDanceRenderHook(CPed*) {}

}  // namespace club
