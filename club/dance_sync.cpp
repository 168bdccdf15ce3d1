#include "club/dance_sync.h"

namespace club {

// Dances arrive with the club crowd; until then nobody is synchronised.
void UpdateDanceSync(const core::FrameContext&) {}

}  // namespace club
