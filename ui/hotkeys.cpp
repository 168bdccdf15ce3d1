/*
 * Decides which hotkey layout applies and turns raw key readings into one frame's ordered hotkey
 * actions. UsesMalibuKeyLayout follows a fixed layout setting or probes for the VC:MP module.
 * ScanHotkeys runs TakeKeyEdge over a table row by row, so every key's edge record stays current.
 * OrderHotkeyActions then lists the pressed actions in a fixed order for the caller to run.
 */
#include <algorithm>

#include "core/log.h"
#include "platform/clock.h"
#include "platform/loaded_module.h"
#include "ui/hotkeys.h"
#include "ui/key_layout.h"
#include "ui/state.h"

namespace ui {

namespace {

bool IsVcmpLoaded() { return platform::FindLoadedModule(L"vcmp-game.dll") != 0; }

}  // namespace

bool UsesMalibuKeyLayout() {
  if (Ui().KeyLayout == kKeyLayoutClassic) return false;
  if (Ui().KeyLayout == kKeyLayoutMalibu) return true;
  // Once the module has been found it is not probed again; until then the probe below runs at most
  // once every 1000 ticks.
  if (Ui().vcmpFound) return true;
  const uint64_t now = platform::TickCount64();
  if (now < Ui().nextVcmpProbeTick) return false;
  Ui().nextVcmpProbeTick = now + 1000;
  if (!IsVcmpLoaded()) return false;
  Ui().vcmpFound = true;
  core::WriteLogLine("VC:MP detected: Malibu key layout (F4 bounce, F10 beat mark, F11 Quorlatine menu, F12 dance)");
  return true;
}

bool TakeKeyEdge(HotkeyEdge& edge, const platform::KeyReading& reading) {
  // The first reading only primes the record and never fires, so a key already held when tracking
  // begins does not act. pressedSinceLastRead catches a tap made and released between two
  // readings.
  const bool e = edge.initialised && !edge.wasDown && (reading.down || reading.pressedSinceLastRead);
  edge.initialised = true;
  edge.wasDown = reading.down;
  return e;
}

HotkeyScan ScanHotkeys(std::span<const HotkeyRow> table, std::span<HotkeyEdge> edges,
                       std::span<const platform::KeyReading> readings, bool allowed) {
  HotkeyScan scan;
  const size_t n = std::min({table.size(), edges.size(), readings.size()});
  for (size_t i = 0; i < n; ++i) {
    if (!TakeKeyEdge(edges[i], readings[i])) continue;
    if (allowed)
      scan.pressed[static_cast<size_t>(table[i].action)] = true;
    else
      scan.blocked = true;
  }
  return scan;
}

HotkeyActionList OrderHotkeyActions(const HotkeyScan& scan) {
  HotkeyActionList list;
  auto add = [&](HotkeyAction a) { list.actions[list.count++] = a; };
  auto addIf = [&](HotkeyAction a) {
    if (scan.Pressed(a)) add(a);
  };
  addIf(HotkeyAction::DjMode);
  addIf(HotkeyAction::StreetObjects);
  addIf(HotkeyAction::Buildings);
  addIf(HotkeyAction::Vegetation);
  addIf(HotkeyAction::ToggleBounce);
  addIf(HotkeyAction::Reload);
  // Up wins: with both tempo keys pressed, only TempoUp is listed. At most ten actions can be
  // added, which fits the twelve slots.
  if (scan.Pressed(HotkeyAction::TempoUp))
    add(HotkeyAction::TempoUp);
  else
    addIf(HotkeyAction::TempoDown);
  if (scan.Pressed(HotkeyAction::AmplitudeUp))
    add(HotkeyAction::AmplitudeUp);
  else
    addIf(HotkeyAction::AmplitudeDown);
  addIf(HotkeyAction::OtherVehicles);
  addIf(HotkeyAction::AllPeople);
  return list;
}

}  // namespace ui
