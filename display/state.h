#pragma once
// What the display features keep while the game runs: the widescreen
// correction and the window-mode guard. One record, owned by the plug-in
// object and reached through Display(). The bordered window's load-time
// state is not here: it is written before the plug-in object exists.
#include "core/bound_state.h"
#include "display/records.h"

namespace display {

struct DisplayState {
  WidescreenState widescreen;
  WindowGuardState guard;
};

inline DisplayState& Display() { return core::BoundState<DisplayState>::Get(); }

}  // namespace display
