#pragma once
// Which club peds hold a cosmetic smoking prop, decided once per game-process frame.
void UpdateSmokingInference();
