#pragma once
// The game's ped-comment queue, through which the game plays the remarks of
// its pedestrians (1.0 EN): the record one comment is queued as, and the
// call that adds one.
#include <cstddef>
#include <cstdint>

#include "game/rw_types.h"

namespace game {

struct PedComment {
  int32_t sample;       // the game's sample id
  int32_t audioEntity;  // the speaking ped's entity index in the audio manager
  RwV3d position;       // of the speaker
  float distance;       // from the listener, metres
  uint8_t volume;       // 0..127
  uint8_t kind;         // always 10 for the club's lines
};
static_assert(offsetof(PedComment, sample) == 0x00);
static_assert(offsetof(PedComment, audioEntity) == 0x04);
static_assert(offsetof(PedComment, position) == 0x08);
static_assert(offsetof(PedComment, distance) == 0x14);
static_assert(offsetof(PedComment, volume) == 0x18);
static_assert(offsetof(PedComment, kind) == 0x19);

// Adds the comment to the queue (thiscall on the queue object).
void AddPedComment(const PedComment& comment);

}  // namespace game
