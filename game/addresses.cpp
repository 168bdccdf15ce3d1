/*
 * Picks a symbol's address for a given build, or for the running build rebased into the process;
 * an out-of-range symbol, unknown build or missing value gives 0.
 */
#include "game/addresses.h"

#include "game/version.h"

namespace game {

GameAddr SymbolAddress(Sym s, int gameVersion) {
  if (static_cast<size_t>(s) >= static_cast<size_t>(Sym::Count)) return 0;
  if (gameVersion == kGameVersion10En) return Row(s).en10;
  if (gameVersion == kGameVersionSteam) return Row(s).steam;
  return 0;
}

uintptr_t Resolve(Sym s) {
  const GameAddr a = SymbolAddress(s, QueryGameVersion());
  return a ? RebaseGameAddress(a) : 0;
}

}  // namespace game
