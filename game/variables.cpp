/*
 * Keeps a writable table of per-build addresses for the game variables, seeded from a fixed
 * built-in table. Lookups pick the column by build number, SetVariableAddress overwrites one cell,
 * and ResetVariableAddresses copies the built-in rows back. ResolveVariable pairs the lookup with
 * the detected build and rebases a known address.
 */
#include "game/variables.h"

#include "game/version.h"

namespace game {
namespace {

struct VarRow {
  GameAddr en10;
  GameAddr steam;
};

constexpr VarRow kBuiltIn[size_t(GameVar::Count)] = {
    {0xA10B36, 0xA0FB3F},  // TimerUserPause
    {0xA10B76, 0xA0FB80},  // TimerCodePause
    {0x864A00, 0x863A08},  // PadTempKeyState
    {0x869630, 0x868638},  // FrontEndMenuManager
};

VarRow g_rows[size_t(GameVar::Count)] = {
    kBuiltIn[0], kBuiltIn[1], kBuiltIn[2], kBuiltIn[3],
};

}  // namespace

// There are only the 1.0 EN and Steam columns, so 1.1 EN, 0 or any other build yields 0, just as
// an out-of-range variable does.
GameAddr VariableAddress(GameVar v, int gameVersion) {
  if (size_t(v) >= size_t(GameVar::Count)) return 0;
  if (gameVersion == kGameVersion10En) return g_rows[size_t(v)].en10;
  if (gameVersion == kGameVersionSteam) return g_rows[size_t(v)].steam;
  return 0;
}

uintptr_t ResolveVariable(GameVar v) {
  GameAddr a = VariableAddress(v, QueryGameVersion());
  return a ? RebaseGameAddress(a) : 0;
}

// A build with no column, 1.1 EN among them, changes nothing.
void SetVariableAddress(GameVar v, int gameVersion, GameAddr address) {
  if (size_t(v) >= size_t(GameVar::Count)) return;
  if (gameVersion == kGameVersion10En) g_rows[size_t(v)].en10 = address;
  if (gameVersion == kGameVersionSteam) g_rows[size_t(v)].steam = address;
}

void ResetVariableAddresses() {
  for (size_t i = 0; i < size_t(GameVar::Count); ++i) g_rows[i] = kBuiltIn[i];
}

}  // namespace game
