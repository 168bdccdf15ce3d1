#pragma once
// Which club peds hold a cosmetic smoking prop, decided once per game-process frame.

namespace club {

void UpdateSmokingInference();

}  // namespace club
