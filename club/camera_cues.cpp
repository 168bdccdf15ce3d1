#include "club/camera_cues.h"

namespace club {

// The cues arrive with the club; nothing to schedule yet.
void ScheduleCameraCue(double, bool) {}

}  // namespace club
