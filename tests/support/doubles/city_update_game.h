#pragma once
// What the city's per-frame car pass reads of a car, as the game would leave
// it beside the city traffic (tests/support/doubles/city_game.h):
// - the wheels on the ground of an automobile;
// - what a car touched in its last physics step (the collision records'
//   count and their first six entities) and the entity that last hurt it;
// - the health and the fire of a burning car;
// - a BlowUpCar of its own in the automobile vtable's BlowUpCar slot, among
//   the image's code, recording each explosion and leaving the car wrecked.
// One at a time per process.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "game/entity.h"
#include "sim/synthetic_game.h"

namespace sim {

class CityUpdateGame {
 public:
  explicit CityUpdateGame(SyntheticGame& game);
  CityUpdateGame(const CityUpdateGame&) = delete;
  CityUpdateGame& operator=(const CityUpdateGame&) = delete;

  // A car as the physics leaves a car standing on the road: the automobile
  // vtable (unless it has one already) and four wheels on the ground.
  void Equip(CVehicle* car);
  void SetWheelsOnGround(CVehicle* car, uint8_t wheels);
  // The automobile vtable's BlowUpCar entry (the synthetic one at first).
  uintptr_t BlowUpCarEntry() const;
  void SetBlowUpCarEntry(uintptr_t entry);

  // The car's collision records hold these entities (the count may exceed
  // six, as the game's does; only six are kept).
  void SetTouches(CVehicle* car, std::initializer_list<const CEntity*> entities, uint8_t count = 0);
  // The hitter rams the car: it is the car's last damaging entity and its
  // first touch, the car loses the health and drops from its rails into
  // physics.
  void Ram(CVehicle* car, const CEntity* hitter, float healthLost);

  // The car burns: its health, the fire's blow-up timer (ms) and the entity
  // that set it on fire.
  void SetBurning(CVehicle* car, float health, float timerMs, const CEntity* culprit);
  struct BlowUp {
    const CVehicle* car;
    const CEntity* culprit;
  };
  const std::vector<BlowUp>& BlowUps() const { return blowUps_; }

 private:
  SyntheticGame& game_;
  std::vector<BlowUp> blowUps_;
};

}  // namespace sim
