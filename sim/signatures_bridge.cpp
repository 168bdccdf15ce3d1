// The bridge piece's fakes of USER32's clipboard as the plug-in calls them
// (the real functions behind its replacements), and the client's calls
// through vcmp-game.dll's import slots (sim/scenario/bridge_world.h).
#include <cstdint>

#include "sim/scenario_signatures.h"

namespace sim {

void AddBridgeSignatures(SignatureTable& t) {
  t["EmptyClipboard"] = R<int32_t()>();
  t["SetClipboardData"] = R<uintptr_t(uint32_t, uintptr_t)>();
  t["CloseClipboard"] = R<int32_t()>();
}

void AddBridgeCallers(CallerTable& t) {
  t["the client's EmptyClipboard call"] = C<int32_t()>();
  t["the client's SetClipboardData call"] = C<uintptr_t(uint32_t, uintptr_t)>();
  t["the client's CloseClipboard call"] = C<int32_t()>();
}

}  // namespace sim
