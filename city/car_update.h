#pragma once
// The per-frame pass over the city cars: whether a fresh car came to rest on
// its wheels (the settle check, which rolls a bad spawn back and remembers
// its link pair), whether a car is still the city's to drive or goes to the
// game (the release decision), what becomes of a driver that left its seat,
// died or wants out, the state of a city car the player took over, the
// burn-out explosion VC:MP takes away from the game, and a watch line each
// second for twelve seconds after a release.
#include <cstdint>

#include "city/records.h"
#include "game/entity.h"

namespace city {

// The pass of one frame; player is the local player's ped or null, now the
// plug-in's millisecond tick.
void UpdateCityCars(CPed* player, uint64_t now);

// Explodes a burnt-out city car through its own BlowUpCar when VC:MP took the
// game's burn-out step away and the player is not inside.
void HandleBurntOutCarExplosion(int32_t slotIndex, CVehicle* car, CPed* player);

// What the release decision looks at, gathered from the car, its driver and
// the player.
struct ReleaseFacts {
  bool playerDrives = false;
  bool playerRides = false;
  bool playerEnters = false;  // in the car or about to get in
  bool doorLocked = false;    // the lock the spawner sets
  bool someoneGetsIn = false;
  bool jacked = false;
  bool damaged = false;  // wrecked, or health below 250 where health is known
  bool hasDriver = false;
  bool driverDead = false;
  bool driverSeated = false;  // in the car as its driver
  int32_t driverState = 0;
  int32_t driverObjective = 0;
  bool passengers = false;
};

// The release reason (1 to 4), or kReleaseKept while the car stays the
// city's.
int32_t DecideRelease(const ReleaseFacts& facts);

// What becomes of a city driver in a frame.
enum class DriverAction { None, ExtractGhost, ExtractLeaving, RestoreStockAi };
struct DriverFacts {
  bool alive = false;
  bool inCar = false;  // its in-vehicle flag set and this car as its vehicle
  bool wrecked = false;
  int32_t state = 0;
  int32_t objective = 0;
  uint8_t createdBy = 0;
};
// Since when the driver has claimed the car while sitting in none of its
// seats (0 while it does not); true once that has lasted more than 6 s.
bool UpdateGhostTimer(uint64_t& ghostSince, bool inCar, bool inASeat, uint64_t now);
// A driving driver that is a ghost or wants out is taken out of the car; a
// city-made driver that is alive but out of the car or not driving goes to
// the game's own AI.
DriverAction DecideDriverAction(const DriverFacts& facts, bool ghost);

// A car 500 ms after its spawn fails to settle when its up vector's z or
// vertical speed is not finite, it moves up or down faster than 0.15 (per
// 1/50 s), or it stands on fewer than two wheels while tilted (up z below
// 0.9).
bool FailsSettle(float upZ, float speedZ, int32_t wheelsOnGround);

// One more settle failure of cars spawned between links a and b (in that
// order); pairs outside the game's 3500 links are not recorded. The pair's
// count afterwards, 0 when not recorded.
uint32_t RecordBadLinkPair(int32_t a, int32_t b);

}  // namespace city
