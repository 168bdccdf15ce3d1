#include "club/local_crowd.h"

namespace club {

// The club crowd arrives with its own code; until then no ped is placed or driven and no club control is read.
void UpdateLocalCrowd(const core::FrameContext&) {}

}  // namespace club
