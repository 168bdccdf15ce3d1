#pragma once
// The club's chatter and shouts, said with the game's own voice samples
// through its ped-comment queue, which positions and plays them: group talk
// during a choreography, shouts of dancers near the player while the DJ's
// beat is live, and the shout cues of a choreography after the beat
// stopped. Nothing is said before the game's ped-comment code has been
// checked byte by byte, nor with [Club] PedChatter=0.
#include <cstdint>

#include "club/records.h"
#include "core/frame_context.h"
#include "game/pool.h"
#include "game/rw_types.h"

namespace club {

// Once per game-process frame, right after the crowd.
void UpdateClubChatter(const core::FrameContext& frame);

// The crowd's shouts of a choreography, from the crowd driver each frame:
// the next cue, once its time has come.
void UpdateCrowdShouts(uint64_t now, const game::PoolView* pool, bool inRoom);

// Queues one crowd shout for the record's ped; true when a line was queued.
bool PlayCrowdShoutLine(const ActorRecord& record, uint64_t now);

// The position the game's ped-comment code measures distances from, when
// the operand that names it is plausible and its 12 bytes are readable.
const game::RwV3d* LocatePedCommentQueue();

// The game's ped-comment code is as expected; decided and logged once a run.
bool VerifyPedCommentQueue();

}  // namespace club
