#pragma once
// The stage props' side of the render restore: a prop's frame change is undone
// only while the prop is still there and its frame still holds what was
// written.
#include "bounce/render_restore.h"

namespace club {

void RestoreStagePropFrame(const bounce::StagePropRestoreRecord& record);

}  // namespace club
