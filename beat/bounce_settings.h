#pragma once
// The bounce settings: tempo, depth, curve shape and which classes of object
// squash on the beat. Filled from [Quorlatine] of the INI file; everything that
// computes a bounce takes a copy by value.
#include <cstdint>

namespace beat {

struct BounceSettings {
  double BPM = 135.0;                       // tempo of the free-running clock and the music arithmetic
  double Amplitude = 0.20;                  // depth of the squash, 0 = none
  int32_t Easing = 1;                       // 0 linear, 1 cosine, 2 quadratic in-out, 3 bounce in-out
  bool Enabled = true;                      // cars and cutscene objects
  bool OtherVehicles = true;                // bikes, boats, helicopters, planes
  bool AllPeople = false;                   // every ped, not only occupants
  bool Vegetation = false;                  // plants
  double VegetationStrength = 0.275;        // share of Amplitude for plants
  double VegetationMaxDisplacement = 1.0;   // metres of vertical travel at most
  bool Buildings = false;                   // buildings
  double BuildingStrength = 0.30;           // share of Amplitude for buildings
  double BuildingMaxDisplacement = 4.0;     // metres of vertical travel at most
  bool StreetObjects = false;               // street objects
  double StreetStrength = 1.0;              // share of Amplitude for street objects
};

}  // namespace beat
