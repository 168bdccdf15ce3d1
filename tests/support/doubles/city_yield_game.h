#pragma once
// A private cab as the city traffic meets it: a car of model 188 without a
// driver that the synthetic game drives along a street, from a start point
// to an end point at a steady speed, and back to the start once it has
// arrived, so the city cars ahead of it have a cab to make way for. Made-up
// motion; one at a time per process.
#include <cstdint>

#include "game/entity.h"
#include "game/rw_types.h"
#include "tests/support/doubles/city_game.h"

namespace sim {

class CityYieldGame {
 public:
  // The cab at `from` heading for `to` at `speed` m/s; no cab when the
  // vehicle pool is full.
  CityYieldGame(CityGame& city, game::RwV3d from, game::RwV3d to, float speed);
  CityYieldGame(const CityYieldGame&) = delete;
  CityYieldGame& operator=(const CityYieldGame&) = delete;

  static constexpr int16_t kCabModel = 188;

  CVehicle* cab() const { return cab_; }
  // Moves the cab on by the frame's seconds.
  void Step(float seconds);
  // How often it went back to the start.
  int32_t laps() const { return laps_; }

 private:
  CVehicle* cab_ = nullptr;
  game::RwV3d from_, to_;
  float speed_;
  float length_ = 0.0f;
  float travelled_ = 0.0f;
  int32_t laps_ = 0;
};

}  // namespace sim
