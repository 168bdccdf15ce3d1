#pragma once
// Menu-manager event, "before" list (also run by the drawing frame): F11, the
// menu's close rules and the music tool's completion.

namespace ui {

void OnMenuManagerEvent();

// The key that opens and closes the menu in every layout: F11.
constexpr int kMenuKey = 0x7A;

}  // namespace ui
