#include "club/club_control.h"

namespace club {

// Club control and the status files arrive with their own code; until then
// no command is read and no status is written.
void ApplyClubControl() {}
void WriteClubStatusOutputs(const CrowdFrameCounts&) {}

}  // namespace club
