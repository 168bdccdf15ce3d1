#pragma once
// The setting switches of the hotkeys and the menu: each flips its switch,
// writes it back to "Quorlatine.ini" at once and logs the change.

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
