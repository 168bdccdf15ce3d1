#pragma once
// Club control from outside (the session's messages or the control file) and
// the club's status outputs (the layout and crowd files and the UI state
// line), both run by the crowd driver.
#include "club/records.h"

namespace club {

// Reads and applies the waiting commands. Every club frame, paused or not.
void ApplyClubControl();

// The status outputs of one club frame, once a second, from that frame's
// counts.
void WriteClubStatusOutputs(const CrowdFrameCounts& counts);

}  // namespace club
