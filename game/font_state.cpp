/*
 * Copies the game's font details and font render-state blocks into a SavedFontState's buffers and
 * writes them back later. Restore uses the addresses that Save resolved, so it needs a Save that
 * returned true first.
 */
#include "game/font_state.h"

#include <cstring>

#include "game/addresses.h"
#include "game/binding.h"

namespace game {

namespace {
bool Readable(uintptr_t at, size_t n) { return at != 0 && IsMemoryRangeReadable(reinterpret_cast<const void*>(at), n); }
}  // namespace

// Fails without copying when either address is 0 or its full buffer length is not readable; the
// resolved addresses stay stored even then.
bool SavedFontState::Save() {
  details = Resolve(Sym::FontDetails);
  renderState = Resolve(Sym::FontRenderState);
  if (!Readable(details, sizeof(detailsBytes)) || !Readable(renderState, sizeof(renderStateBytes))) return false;
  std::memcpy(detailsBytes, reinterpret_cast<const void*>(details), sizeof(detailsBytes));
  std::memcpy(renderStateBytes, reinterpret_cast<const void*>(renderState), sizeof(renderStateBytes));
  return true;
}

// Writes to the addresses stored by the last Save.
void SavedFontState::Restore() const {
  std::memcpy(reinterpret_cast<void*>(details), detailsBytes, sizeof(detailsBytes));
  std::memcpy(reinterpret_cast<void*>(renderState), renderStateBytes, sizeof(renderStateBytes));
}

}  // namespace game
