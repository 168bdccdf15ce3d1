#pragma once
// The city traffic ticking over its game world: frames on the plug-in's
// clock, slot cars with or without their drivers, walkers, and what the log
// and the status file say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "city/city_traffic.h"
#include "city/state.h"
#include "club/records.h"
#include "core/frame_context.h"
#include "game/addresses.h"
#include "platform/host/host_platform.h"
#include "tests/support/city_world.h"
#include "tests/support/plugin_state.h"

namespace citytest {

inline size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

constexpr int32_t kPedStateDriving = 50;
constexpr uint8_t kCreatedByCity = 3;

struct CityFixture : ::testing::Test {
  cityworld::CityWorld world;
  uint64_t now = 2000000;

  void SetUp() override { platform::host::SetTickMs(now); }

  city::CityState& City() { return city::City(); }
  city::CitySlot& Slot(int i) { return City().CitySlots[static_cast<size_t>(i)]; }
  club::ActorRecord& Actor(int j) { return City().CityActors[static_cast<size_t>(j)]; }
  void EnsureActors() {
    if (City().CityActors.empty()) City().CityActors.resize(city::kCityActorCount);
  }

  // A point dx, dy metres from the player.
  game::RwV3d Near(float dx, float dy = 0.0f) const {
    const game::RwV3d& p = world.player->entity.placement.pos;
    return {p.x + dx, p.y + dy, p.z};
  }

  // A car in slot i at the point, driven by a city ped of entry 25 + i
  // unless told otherwise, locked as the spawner leaves it: a car the car
  // pass keeps while its driver drives.
  CVehicle* PlaceCar(int i, game::RwV3d at, bool withDriver = true, int16_t model = 130) {
    EnsureActors();
    CVehicle* car = world.city.AddCar(model, at);
    if (!car) {
      ADD_FAILURE() << "the vehicle pool is full";
      std::abort();
    }
    Slot(i).car = car;
    Slot(i).handle = world.city.HandleOf(car);
    Slot(i).spawnTime = now;
    car->doorLock = kDoorLockCityCar;
    if (withDriver) {
      CPed* ped = PlaceActor(city::kCityWalkerCount + i, at);
      world.city.SeatDriver(car, ped);
      ped->pedState = kPedStateDriving;
      ped->byte160 = kCreatedByCity;
    }
    return car;
  }
  // A live city ped of entry j at the point.
  CPed* PlaceActor(int j, game::RwV3d at, int16_t model = 20) {
    EnsureActors();
    CPed* ped = world.AddPed(model);
    ped->entity.placement.pos = at;
    Actor(j).ped = ped;
    Actor(j).handle = world.HandleOf(ped);
    Actor(j).model = model;
    return ped;
  }

  // A car whose autopilot drives from link `from` to link `to` between the
  // route nodes given, each link in its own direction on lane 0, at curve
  // speed 0.5.
  CVehicle* AutopilotCar(game::RwV3d at, int32_t from, int32_t to, int32_t currentNode = 0, int32_t nextNode = 1) {
    CVehicle* car = world.city.AddCar(130, at);
    car->currentNode = currentNode;
    car->nextNode = nextNode;
    car->currentLink = from;
    car->nextLink = to;
    car->currentDirection = 1;
    car->nextDirection = 1;
    car->curveSpeed = 0.5f;
    return car;
  }

  void SetPaused(bool on) { world.game().Write(game::En10(game::Sym::TimerUserPause), {uint8_t(on ? 1 : 0)}); }
  // The player moving at metres per second along +y.
  void SetPlayerSpeed(float metresPerSecond) { world.player->moveSpeed = {0.0f, metresPerSecond / 50.0f, 0.0f}; }

  // One game frame at `now`, then `ms` later.
  void Frame(uint32_t ms = 50) {
    core::FrameContext frame;
    frame.tickMs = now;
    city::UpdateCityTraffic(frame);
    world.city.Step(static_cast<float>(ms) / 1000.0f);
    now += ms;
    platform::host::SetTickMs(now);
  }
  void Frames(int n, uint32_t ms = 50) {
    for (int i = 0; i < n; ++i) Frame(ms);
  }
  // Frames until the next upkeep has run (the first frame runs one).
  void Upkeep() { Frames(1, 200); }

  std::string StatusText() const { return testing_support::ReadStatusFile(world.folder() + "QuorlatineCity.json"); }
};

}  // namespace citytest
