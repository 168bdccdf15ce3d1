#include "club/stage_prop_restore.h"

#include <cstring>

#include "bounce/rw_calls.h"
#include "club/object_pool.h"
#include "club/state.h"
#include "core/log.h"

namespace club {

void RestoreStagePropFrame(const bounce::StagePropRestoreRecord& record) {
  StagePropMemory& s = Club().stage;
  // Only a prop that is still the same live pool object, with the same RW
  // object on the same frame, may be written: anything else may be freed or
  // belong to another object by now.
  const bool stillThere = record.handle >= 0 && ObjectPoolHandle(record.prop) == record.handle &&
                          record.prop->rwObject.get() == record.rwObject && record.rwObject &&
                          record.rwObject->parent.get() == record.frame;
  if (!stillThere) {
    core::LogOnce(s.removedLogged, "stage prop removed before restore; its frame was left alone");
    return;
  }
  // The game or the multiplayer client wrote the frame since the bounce: its
  // matrix is the newer truth.
  if (std::memcmp(&record.frame->modelling, &record.applied, sizeof(game::RwMatrix)) != 0) {
    core::LogOnce(s.rewrittenLogged,
                  "stage prop frame was rewritten before restore (VC:MP/game UpdateRW); kept the newer matrix");
    return;
  }
  record.frame->modelling = record.saved;
  bounce::RefreshFrame(record.frame);
}

}  // namespace club
