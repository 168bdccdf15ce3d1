#pragma once
// What the dispatchers keep between frames. One record, owned by the plug-in
// object and reached through App().
#include "beat/beat_clock.h"
#include "core/bound_state.h"
#include "game/patch.h"
#include "ui/hotkeys.h"

namespace app {

using FrameStepObserver = void (*)(const char* step);

struct AppState {
  // Esc has just closed the in-game menu: the game's copy of the key is
  // cleared every frame until Esc is released, so the same press never opens
  // the game's pause menu.
  bool EscWithheld = false;
  FrameStepObserver observer = nullptr;
  // The render patches the start-up applied, kept for the re-attachment of
  // the transport hooks.
  game::PatchPlan startupPatches;
  // The drawing frame's memory.
  bool firstDrawnFrameDone = false;
  beat::FrameStep step;
  beat::BeatCountTracker tracker;
  ui::HotkeyEdge classic[ui::kClassicHotkeyCount];
  ui::HotkeyEdge malibu[ui::kMalibuHotkeyCount];
};

inline AppState& App() { return core::BoundState<AppState>::Get(); }

}  // namespace app
