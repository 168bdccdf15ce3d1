#pragma once
// The hotkeys: which key layout applies, the two key tables, the edge rule
// that turns key readings into presses, and the order in which a frame's
// presses act. The drawing frame reads the keys and carries the actions out.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/input.h"
#include "ui/records.h"

namespace ui {

// True when the malibu layout applies: [Controls] Layout malibu, or auto once
// vcmp-game.dll was found loaded (looked for at most once a second until
// found, then remembered for the run).
bool UsesMalibuKeyLayout();

enum class HotkeyAction : uint8_t {
  None,            // F11: its edge is tracked here, the menu acts on it
  ToggleBounce,
  Reload,
  TempoUp,
  TempoDown,
  AmplitudeUp,
  AmplitudeDown,
  OtherVehicles,
  BeatMark,
  AllPeople,
  Vegetation,
  Buildings,
  StreetObjects,
  DjMode,
  Count,
};

struct HotkeyRow {
  int virtualKey;
  HotkeyAction action;
};

inline constexpr HotkeyRow kClassicHotkeys[] = {
    {0x75, HotkeyAction::ToggleBounce},   // F6
    {0x76, HotkeyAction::Reload},         // F7
    {0x21, HotkeyAction::TempoUp},        // Page Up
    {0x22, HotkeyAction::TempoDown},      // Page Down
    {0x24, HotkeyAction::AmplitudeUp},    // Home
    {0x23, HotkeyAction::AmplitudeDown},  // End
    {0x77, HotkeyAction::OtherVehicles},  // F8
    {0x78, HotkeyAction::BeatMark},       // F9
    {0x79, HotkeyAction::AllPeople},      // F10
    {0x7A, HotkeyAction::None},           // F11
    {0x74, HotkeyAction::Vegetation},     // F5
    {0x73, HotkeyAction::Buildings},      // F4
    {0x72, HotkeyAction::StreetObjects},  // F3
    {0x71, HotkeyAction::DjMode},         // F2
};
inline constexpr HotkeyRow kMalibuHotkeys[] = {
    {0x73, HotkeyAction::ToggleBounce},  // F4
    {0x79, HotkeyAction::BeatMark},      // F10
};
constexpr size_t kClassicHotkeyCount = std::size(kClassicHotkeys);
constexpr size_t kMalibuHotkeyCount = std::size(kMalibuHotkeys);

// An edge: the key was up at the last reading and is down now or was pressed
// in between.
bool TakeKeyEdge(HotkeyEdge& edge, const platform::KeyReading& reading);

// One frame's scan of a table.
struct HotkeyScan {
  bool pressed[static_cast<size_t>(HotkeyAction::Count)] = {};
  bool blocked = false;  // an edge came while hotkeys were not allowed
  bool Pressed(HotkeyAction a) const { return pressed[static_cast<size_t>(a)]; }
};
// readings[i] belongs to table[i]; edges are updated whether allowed or not.
HotkeyScan ScanHotkeys(std::span<const HotkeyRow> table, std::span<HotkeyEdge> edges,
                       std::span<const platform::KeyReading> readings, bool allowed);

// The actions of a frame's presses in the order they run, the beat mark
// excluded (it runs after them): the DJ mode switch first, then street
// objects, buildings, vegetation, bounce, reload, one tempo step (up wins),
// one amplitude step (up wins), other vehicles, all people. The malibu
// layout has the bounce switch only.
struct HotkeyActionList {
  HotkeyAction actions[12] = {};
  size_t count = 0;
};
HotkeyActionList OrderHotkeyActions(const HotkeyScan& scan);

}  // namespace ui
