#pragma once
// The club's bike stand, once per game-process frame.

namespace club {

void UpdateBikeStand();

}  // namespace club
