#include "club/camera_cues.h"

// The cues arrive with the club; nothing to schedule yet.
void ScheduleCameraCue(double, bool) {}
