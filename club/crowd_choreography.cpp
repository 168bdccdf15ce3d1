#include "club/crowd_choreography.h"

namespace club {

// The choreography arrives with its own code; until then every guest keeps
// its own dance.
void RegroupPartnerlessGuests(uint64_t, const game::PoolView*) {}
void UpdateCrowdMusicState(uint64_t, bool, const game::PoolView*) {}
void ResumeDancingOnBeat(uint64_t) {}
bool UpdateGuestDance(ActorRecord&, uint32_t, CPed*, uint64_t, const game::PoolView*) { return false; }

}  // namespace club
