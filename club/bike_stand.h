#pragma once
// The club's bike stand, once per game-process frame.
void UpdateBikeStand();
