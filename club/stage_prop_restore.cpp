#include "club/stage_prop_restore.h"

namespace club {

// Nothing pushes stage prop records until the stage props are built.
void RestoreStagePropFrame(const bounce::StagePropRestoreRecord&) {}

}  // namespace club
