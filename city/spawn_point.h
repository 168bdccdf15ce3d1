#pragma once
// Where a new city car or walker may appear, and the small tests on the game
// world the spawners share: the search for a road or pavement node ahead of
// the player, whether the collision around a point is loaded, whether a spot
// is free of peds and vehicles, whether a placed car touches a building, how
// far the nearest vehicle is, whether all four wheels stand on the road, the
// heading of a direction, and putting out a fire on a ped about to be reused.
// Only PutOutPedFire changes the game.
#include <array>
#include <cstdint>

#include "city/records.h"
#include "game/entity.h"

namespace city {

// Up to eight tries for a node of the car or ped paths, ahead of a moving
// player or around a slow one, that passes the distance window, the height
// band, the cabs, the collision, the ground, the screen, the spacing and
// (for a car) the recent spawns. The point (on the ground; 1.04 m above it
// for a walker) and a random heading; false when every try failed.
bool FindSpawnPointAhead(CPed* player, bool forCar, CityVec3& point, float& heading);

// True when a spawn may use the point: the game's collision there is loaded
// and no unloaded collision area lies within 40 m of it. Always true when the
// game's check is not the expected code.
bool IsCollisionLoadedAt(const CityVec3& point);

// False when the car's body or footprint touches a building, object or dummy.
bool IsCarClearOfWorld(CVehicle* car);

// False when a ped stands within pedRadius (and 4 m of height) or a vehicle
// other than `ignored` within vehicleRadius (and 6 m of height); only what is
// seen or collides counts.
bool IsSpotClear(const CityVec3& point, float pedRadius, float vehicleRadius, const CVehicle* ignored);

// The planar distance to the nearest seen or colliding vehicle other than
// `ignored`; the square root of 1e9 when there is none.
float NearestVehicleDistance(const CityVec3& point, const CVehicle* ignored);

// The four wheels in the order front left, front right, rear left, rear
// right: whether the road was hit within 2 m below where each wheel should
// touch, and how far below (99 without a hit).
struct WheelDrops {
  std::array<uint8_t, 4> hit{};
  std::array<float, 4> drop{};
};
WheelDrops MeasureWheelDrops(CVehicle* car, float heightAboveRoad);
// Every wheel hit and dropped by a finite amount within 0.3 m either way.
bool AreWheelsOnRoad(const WheelDrops& wheels);

// The game's heading of a planar direction: 0 facing +y.
float HeadingOfDirection(float dx, float dy);

// Puts out the game fire that burns this ped and clears the ped's fire
// field; nothing while the ped layout is unknown.
void PutOutPedFire(CPed* ped);

// The model's collision box in plan (x across, y along), or the default
// car footprint when the model has none that can be read.
struct Footprint {
  float minX = -0.9f, minY = -2.0f, maxX = 0.9f, maxY = 2.0f;
};
Footprint ModelFootprint(int32_t model);

}  // namespace city
