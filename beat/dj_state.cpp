/*
 * Caches the held answer for one drawing pass in heldThisPass. The value -1 marks being outside a
 * pass, where each call reads the flags afresh.
 */
#include "beat/dj_state.h"
#include "beat/state.h"
#include "game/binding.h"

namespace beat {

namespace {

bool HeldNow() { return game::IsGamePaused() || (Beat().DjMode && !Beat().DjClockLive); }

}  // namespace

bool IsAnimationHeld() {
  const int8_t pass = Beat().heldThisPass;
  return pass >= 0 ? pass != 0 : HeldNow();
}

void BeginDrawingPass() { Beat().heldThisPass = HeldNow() ? 1 : 0; }

void EndDrawingPass() { Beat().heldThisPass = -1; }

}  // namespace beat
