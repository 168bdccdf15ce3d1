#include "club/club_chatter.h"

namespace club {

// Chatter arrives with the club crowd; until then nothing is said.
void UpdateClubChatter(const core::FrameContext&) {}
void UpdateCrowdShouts(uint64_t, const game::PoolView*, bool) {}

}  // namespace club
