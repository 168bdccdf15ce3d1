#include "club/stage_prop_restore.h"

// Nothing pushes stage prop records until the stage props are built.
void RestoreStagePropFrame(const StagePropRestoreRecord&) {}
