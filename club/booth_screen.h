#pragma once
// The DJ booth screen, once per game-process frame.

namespace club {

void UpdateBoothScreen();

}  // namespace club
