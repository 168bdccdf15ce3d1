#pragma once
// The DJ booth screen, once per game-process frame.
void UpdateBoothScreen();
