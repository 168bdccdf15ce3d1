#pragma once
// The in-game menu's arrow keys, once per drawn frame after the hotkey scan;
// allowed: the game window is in front and the game is not paused.

namespace ui {

void HandleMenuKeys(bool allowed);

}  // namespace ui
