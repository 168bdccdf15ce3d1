#pragma once
// The plug-in's per-frame update, run once per game frame just before the
// game's CGame::Process: the bridge session and its status file, the Esc key
// that closed the in-game menu, every component's update in one fixed order,
// and last the scenery ground traces that rendering deferred, the club room
// group and the stage props. Each component decides for itself whether it
// runs; the dispatch has no gate of its own beyond the session switch and the
// Esc conditions.
#include <cstdint>

#include "app/state.h"

namespace app {

void OnGameProcessFrame();

constexpr int kEscVirtualKey = 0x1B;
// The Esc field (16-bit) of CPad::TempKeyState.
constexpr uint32_t kPadEscFieldOffset = 0x218;

// Host tests: the observer (see AppState) hears each step's name just before
// it runs ("TickSession", each component update by its function name, and
// "TraceSceneryGround" once per deferred request). Null: nobody listens.
void SetFrameStepObserver(FrameStepObserver observer);

}  // namespace app
