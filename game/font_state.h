#pragma once
// The game's font state (the known fields of CFont::Details and
// CFont::RenderState), saved before the plug-in draws text on the HUD and put
// back after, so that the game's own text after the HUD is drawn as it set it
// up.
#include <cstdint>

#include "game/hud.h"

namespace game {

struct SavedFontState {
  uintptr_t details = 0;
  uintptr_t renderState = 0;
  uint8_t detailsBytes[kFontDetailsKnownBytes] = {};
  uint8_t renderStateBytes[kFontRenderStateKnownBytes] = {};

  // False (and nothing saved) when either record is not readable on this
  // build: the caller then draws no text.
  bool Save();
  void Restore() const;
};

}  // namespace game
