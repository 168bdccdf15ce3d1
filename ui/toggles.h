#pragma once
// The setting switches of the hotkeys and the menu: each flips its switch,
// writes it back to "Quorlatine.ini" at once and logs the change.
#include <cstdint>

namespace ui {

// [Quorlatine] Enabled, OtherVehicles, AllPeople, Vegetation, Buildings and
// StreetObjects, written as "1.0000" or "0.0000".
void ToggleBounceEnabled();
void ToggleOtherVehicles();
void ToggleAllPeople();
void ToggleVegetation();
void ToggleBuildings();
void ToggleStreetObjects();

// [DJClock] Enabled, written as "1" or "0"; turning DJ mode on stops the
// local music at once. Reloads the configuration and says which beat source
// is now in charge in the help box.
void ToggleDjMode();

// Amplitude one step (0.025) up (direction > 0) or down within 0..0.75,
// written back and logged. Callers: the hotkeys and the menu.
void SaveAmplitude(int32_t direction);
// Tempo one step (5 BPM) up or down within 20..300 with the beat map switched
// off, written back and logged; nothing in DJ mode.
void SaveManualTempo(int32_t direction);

}  // namespace ui
