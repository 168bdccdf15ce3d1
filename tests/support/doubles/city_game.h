#pragma once
// The game as the city traffic meets it on 1.0 EN, beside the club's world
// (tests/support/doubles/club_game.h) that holds the ped pool and the player:
// - the vehicle pool (1500-byte slots, flag bytes, handles) and cars in it;
// - the on-screen test steerable per car (the club's visibility fake);
// - a recording fake of the vehicle's fire routine;
// - the game's millisecond timer, moving with the frames;
// - the code the city's probes compare.
// Made-up values where the game would hold its own; one at a time per
// process.
#include <cstdint>
#include <functional>
#include <vector>

#include "game/entity.h"
#include "game/pool.h"
#include "game/rw_types.h"
#include "tests/support/doubles/city_driver_game.h"
#include "tests/support/doubles/club_game.h"

namespace sim {

// The street in front of the club where the city scene puts the player:
// outside the room, within the club's street side.
inline constexpr game::RwV3d kCityStreetPoint{520.0f, -110.0f, 10.0f};

class CityGame {
 public:
  // The vehicle pool of `slots` empty slots in the club's game, and the
  // timer at `timerMs`.
  explicit CityGame(ClubGame& club, int32_t slots = 16, uint32_t timerMs = 100000);
  CityGame(const CityGame&) = delete;
  CityGame& operator=(const CityGame&) = delete;

  // The seat and step-out routines of the city's drivers.
  CityDriverGame drivers;

  // A car in the first free slot, whose flag byte counts one more reuse:
  // the model at the position, upright, health 1000, simple status, seen,
  // in the world. Null when the pool is full.
  CVehicle* AddCar(int16_t model, game::RwV3d position);
  int32_t HandleOf(const CVehicle* car) const;
  // The slot becomes free; the car's handle no longer resolves.
  void FreeCar(const CVehicle* car);
  game::Pool& pool() { return *pool_; }
  // The game's vehicle pool pointer is null.
  void RemovePool();

  void SetOnScreen(const CVehicle* car, bool seen);
  bool InWorld(const CVehicle* car) const;
  // Seats the ped as the car's driver (in-vehicle flag and vehicle set).
  void SeatDriver(CVehicle* car, CPed* ped);
  // A fire object burning the entity.
  CFire* AddFire(const void* burning) { return club_.AddFire(burning); }

  // The cars the fire routine ran for, and the fire pointer each had then.
  struct FireCall {
    const CVehicle* car;
    uint32_t fire;
  };
  const std::vector<FireCall>& FireCalls() const { return fireCalls_; }

  // The game's zone query: the first zone holding the position answers its
  // densities, any other position zoneCar and zonePed. Its code passes the
  // city's check once WriteZoneInfoCode has run.
  struct Zone {
    float minX, minY, maxX, maxY;
    uint16_t car, ped;
  };
  std::vector<Zone> zones;
  uint16_t zoneCar = 0;
  uint16_t zonePed = 0;
  std::vector<game::RwV3d> zoneQueries;
  void WriteZoneInfoCode();
  void SetRoadDensityMultiplier(float value);

  // The game's curve code: the speed factor answers curveScale, the curve
  // point runs straight from start to end. Its first bytes and the 1000.0
  // it reads pass the city's check once WriteRailCode has run.
  float curveScale = 1.0f;
  // The nearest path node search asks nearestSearch (position, node type,
  // greatest distance) when it is set, else answers nearestNode; the
  // road-system join records the car.
  int32_t nearestNode = -1;
  std::function<int32_t(const game::RwV3d&, int32_t, float)> nearestSearch;
  std::vector<game::RwV3d> nearestQueries;
  std::vector<const CVehicle*> joins;
  void WriteRailCode();

  // The code the city's probes compare, as the game holds it beside the
  // multiplayer client: the burn-out site replaced by a jump, the stock
  // health and fire loads of the fire routine, and the near-ped operands
  // of the stock ped (list 1388, count 1428). Written by the constructor.
  void WriteProbeCode();

  uint32_t TimerMs() const;
  void SetTimerMs(uint32_t ms);
  // The game's timer moves by the frame's milliseconds.
  void Step(float seconds);

 private:
  ClubGame& club_;
  game::Pool* pool_ = nullptr;
  uint8_t* entries_ = nullptr;
  uint8_t* flags_ = nullptr;
  int32_t slots_ = 0;
  std::vector<FireCall> fireCalls_;
  double timerRemainder_ = 0;
};

}  // namespace sim
