#pragma once
// What happens on the city's street under VC:MP beyond the game's own
// routine (quorlatine-sim --city --vcmp), one frame at a time between the
// cars' control steps and the plug-in's tick:
// - every car the game builds for the plug-in stands on its four wheels
//   from the frame after, as the physics leaves a car on the road;
// - once a city car comes up to wait behind the parked car, an ordinary
//   car coming the other way clips it and stops in the middle of the
//   street beside where the city car comes to stand, for a few seconds;
//   then it drives off (its pool entry is freed).
// Made-up events; one at a time per process.
#include <cstdint>
#include <vector>

#include "game/entity.h"
#include "sim/city_game.h"
#include "sim/city_update_game.h"
#include "sim/city_world_game.h"

namespace sim {

class CityScene {
 public:
  CityScene(CityGame& city, CityUpdateGame& update, CityWorldGame& world, const CVehicle* parked);
  CityScene(const CityScene&) = delete;
  CityScene& operator=(const CityScene&) = delete;

  static constexpr int16_t kRammerModel = 136;
  static constexpr float kRamHealthLost = 60.0f;
  // How long the rammer stands in the street.
  static constexpr float kTangledSeconds = 12.0f;

  void Frame(float seconds);

  // The city car that was rammed and the car that rammed it (null before).
  const CVehicle* rammed() const { return rammed_; }
  const CVehicle* rammer() const { return rammer_; }

 private:
  // A live city car of the plug-in's that waits in the parked car's lane
  // behind it, or null.
  CVehicle* WaitingCar() const;

  CityGame& city_;
  CityUpdateGame& update_;
  CityWorldGame& world_;
  const CVehicle* parked_;
  size_t equipped_ = 0;
  CVehicle* rammed_ = nullptr;
  CVehicle* rammer_ = nullptr;
  float tangled_ = 0.0f;
};

}  // namespace sim
