#pragma once
// Keeps the club dancers on the beat, once per game-process frame.

namespace club {

void UpdateDanceSync();

}  // namespace club
