/*
 * Queues one ped comment through the game's add routine, called as a thiscall on the queue object,
 * both resolved per call.
 */
#include "game/ped_comment.h"

#include "game/addresses.h"
#include "game/call.h"

namespace game {

void AddPedComment(const PedComment& comment) {
  CallGameThis<void(void*, const PedComment*)>(static_cast<GameAddr>(Resolve(Sym::PedCommentAdd)),
                                               reinterpret_cast<void*>(Resolve(Sym::PedCommentQueue)), &comment);
}

}  // namespace game
