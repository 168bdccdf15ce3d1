#pragma once
// What the in-game menu, the hotkeys and the help box keep between frames. One
// record, owned by the plug-in object and reached through Ui().
#include <cstdint>

#include "core/bound_state.h"
#include "ui/key_layout.h"
#include "ui/records.h"

namespace ui {

struct UiState {
  MenuState PluginMenuState;
  // [Controls] Layout.
  int32_t KeyLayout = kKeyLayoutAuto;
  // The automatic layout found vcmp-game.dll (looked for once a second until then).
  bool vcmpFound = false;
  uint64_t nextVcmpProbeTick = 0;
  HotkeyEdge f11;
  bool fontStateNoted = false;
  bool immediateHelpNoted = false;
  // The game may keep a help text's pointer until the next message, so the
  // texts live here rather than on the stack.
  char16_t helpText[kHelpMessageCapacity + 1] = {};
  char16_t plainHelpText[kHelpMessageCapacity + 1] = {};
};

inline UiState& Ui() { return core::BoundState<UiState>::Get(); }

}  // namespace ui
