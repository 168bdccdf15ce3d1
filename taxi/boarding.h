#pragma once
// Boarding and leaving the cab through the game's own ped objectives, so
// that the game plays the door animations: the player on foot is told to
// enter the cab as passenger, the seated passenger to leave it. Each request
// ends with a result the next answer reports.
#include <cstdint>

namespace taxi {

// The open board request, each frame: within its 4000 ms window and once a
// fresh cab is known, the player alive on foot within 12 m and standing
// (ped state 0 or 1) gets the passenger objective. Ped state changes are
// traced for 15000 ms.
void UpdateTaxiBoarding(uint64_t now);

// The open leave request, each frame: within its 5000 ms window, the player
// seated in the cab (ped state 50) gets the leave objective once the cab
// rolls at 0.5 m/s or less.
void UpdateTaxiLeaving(uint64_t now);

}  // namespace taxi
