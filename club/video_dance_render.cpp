#include "club/video_dance_render.h"

// The video dances arrive with the club; until then a ped renders untouched.
void VideoDanceRenderHook(CPed*) {}
