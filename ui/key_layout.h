#pragma once
// The key layout ([Controls] Layout): which hotkey set the plug-in uses.
#include <cstdint>
#include <string_view>

namespace ui {

constexpr int32_t kKeyLayoutAuto = 0;     // malibu once vcmp-game.dll is loaded, else classic
constexpr int32_t kKeyLayoutClassic = 1;
constexpr int32_t kKeyLayoutMalibu = 2;

// "classic" and "malibu" in any letter case name their layouts; any other text
// means auto.
int32_t ParseKeyLayout(std::string_view text);

}  // namespace ui
