#pragma once
// Menu-manager event, "before" list (also run by the drawing frame): F11, the
// menu's close rules and the music tool's completion.

namespace ui {

void OnMenuManagerEvent();

}  // namespace ui
