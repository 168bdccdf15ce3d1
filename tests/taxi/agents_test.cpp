// What the cab sees around it, read from the taxi street's pools: the agent
// list with its velocities and braking, the live-vehicle test, the route
// relation and the contact lines.
#include "taxi/agents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/text_format.h"
#include "game/addresses.h"
#include "platform/host/host_platform.h"
#include "taxi/route_scan.h"
#include "taxi/state.h"
#include "taxi/taxi_game.h"
#include "tests/support/taxi_world.h"

namespace {

using sim::TaxiStreet;
using taxi::TaxiAgent;
using taxi::Vec3;
using taxiworld::TaxiWorld;

// The two lists are parallel, with agents[i] describing objects[i]; vehicles starts at -1 so a
// count the collection never writes shows up in a check.
struct Collected {
  std::vector<TaxiAgent> agents;
  std::vector<CEntity*> objects;
  int32_t vehicles = -1;

  // Linear search by address; nullptr means the entity was not listed, which is the verdict
  // WhoIsListed checks.
  const TaxiAgent* Of(const void* object) const {
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i] == object) return &agents[i];
    return nullptr;
  }
};

Collected Collect(TaxiWorld& world) {
  Collected c;
  taxi::CollectTaxiAgents(world.cab(), c.agents, c.objects, c.vehicles);
  return c;
}

// Together the distance cases show a 110 m limit that includes its edge and ignores height:
// {0,-110,50} is about 120.8 m away in 3D, yet it is listed.
TEST(CollectTaxiAgents, WhoIsListed) {
  struct Case {
    const char* name;
    std::function<void*(TaxiWorld&)> add;  // the entity in question
    bool listed;
  } cases[] = {
      {"a car 110 m away",
       [](TaxiWorld& w) {
         return w.street().AddVehicle(150, {110, 0, 0});
       },
       true},
      {"a car 110.1 m away",
       [](TaxiWorld& w) {
         return w.street().AddVehicle(150, {110.1f, 0, 0});
       },
       false},
      {"a car 110 m away and 50 m up",
       [](TaxiWorld& w) {
         return w.street().AddVehicle(150, {0, -110, 50});
       },
       true},
      {"invisible without collision",
       [](TaxiWorld& w) {
         // Only a vehicle that is both invisible and not collidable is dropped; the next two cases
         // show that either property alone keeps it.
         CVehicle* v = w.street().AddVehicle(150, {10, 0, 0});
         TaxiStreet::SetVisible(v, false);
         TaxiStreet::SetCollidable(v, false);
         return v;
       },
       false},
      {"invisible with collision",
       [](TaxiWorld& w) {
         CVehicle* v = w.street().AddVehicle(150, {10, 0, 0});
         TaxiStreet::SetVisible(v, false);
         return v;
       },
       true},
      {"visible without collision",
       [](TaxiWorld& w) {
         CVehicle* v = w.street().AddVehicle(150, {10, 0, 0});
         TaxiStreet::SetCollidable(v, false);
         return v;
       },
       true},
      {"a car whose position is not finite",
       [](TaxiWorld& w) {
         return w.street().AddVehicle(150, {NAN, 0, 0});
       },
       false},
      {"the cab itself", [](TaxiWorld& w) { return w.cab(); }, false},
      {"a freed slot",
       [](TaxiWorld& w) {
         CVehicle* v = w.street().AddVehicle(150, {10, 0, 0});
         // The pointer still points at the slot's memory, but that slot is no longer live.
         w.street().FreeVehicle(v);
         return v;
       },
       false},
      {"a ped on foot",
       [](TaxiWorld& w) {
         return w.street().AddPed(9, {5, 5, 0});
       },
       true},
      {"a ped 110.1 m away",
       [](TaxiWorld& w) {
         return w.street().AddPed(9, {0, 110.1f, 0});
       },
       false},
      {"a ped in a vehicle",
       [](TaxiWorld& w) {
         CPed* p = w.street().AddPed(9, {5, 5, 0});
         // The seated ped is not listed; its vehicle, at the same spot, is a separate entity.
         TaxiStreet::SeatIn(p, w.street().AddVehicle(150, {5, 5, 0}));
         return p;
       },
       false},
      {"a dying ped",
       [](TaxiWorld& w) {
         CPed* p = w.street().AddPed(9, {5, 5, 0});
         // Ped states 54 and 55 both keep a ped out of the list.
         TaxiStreet::SetPedState(p, 54);
         return p;
       },
       false},
      {"a dead ped",
       [](TaxiWorld& w) {
         CPed* p = w.street().AddPed(9, {5, 5, 0});
         TaxiStreet::SetPedState(p, 55);
         return p;
       },
       false},
      {"the cosmetic driver",
       [](TaxiWorld& w) {
         CPed* p = w.street().AddPed(28, {0, 0, 0});
         // The match is by game address, so only a ped stored in cosmeticDriver.ped is skipped.
         taxi::Taxi().cosmeticDriver.ped = game::AddrOf(p);
         return p;
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own world, because TaxiWorld restarts the plug-in and sets the clock
    // again before the entity is added.
    TaxiWorld world;
    void* entity = c.add(world);
    const Collected got = Collect(world);
    EXPECT_EQ(got.Of(entity) != nullptr, c.listed);
    // Whatever is left out, the two lists stay the same length.
    EXPECT_EQ(got.agents.size(), got.objects.size());
  }
}

TEST(CollectTaxiAgents, TheStreetsTraffic) {
  TaxiWorld world;
  const TaxiStreet::Traffic t = world.street().AddTraffic();
  const Collected got = Collect(world);
  // The invisible car is counted among the vehicles; vehicles come first in the list, followed by
  // the player and the walker as peds.
  EXPECT_EQ(got.vehicles, 4);  // driven, parked, bike, invisible
  std::vector<const void*> listed(got.objects.begin(), got.objects.end());
  EXPECT_EQ(listed,
            (std::vector<const void*>{t.drivenCar, t.parkedCar, t.bike, t.invisibleCar, world.player(), t.walker}));
  EXPECT_TRUE(got.Of(t.drivenCar)->drivenByAiPed);
  EXPECT_FALSE(got.Of(t.parkedCar)->drivenByAiPed);
  EXPECT_FLOAT_EQ(got.Of(t.drivenCar)->velocity.y, -8.0f);
}

TEST(CollectTaxiAgents, WhatAnAgentHolds) {
  TaxiWorld world;
  TaxiStreet& s = world.street();
  CVehicle* car = s.AddVehicle(150, {3, 20, 1}, {0.6f, 0.8f});
  // Game speeds are per 1/50 s, so {0.1, -0.2} reads as the 5 and -10 m/s checked below.
  TaxiStreet::SetMoveSpeed(car, {0.1f, -0.2f});
  CVehicle* bike = s.AddVehicle(191, {-3, 20, 0}, {0, 1}, 5);
  CPed* walker = s.AddPed(9, {2, 2, 0});
  // 0.02 per 1/50 s gives the walker's 1 m/s.
  TaxiStreet::SetMoveSpeed(walker, {0.02f, 0});
  const Collected got = Collect(world);

  EXPECT_EQ(got.vehicles, 2);
  ASSERT_EQ(got.agents.size(), 4u);  // the car, the bike, the player and the walker
  const TaxiAgent& a = *got.Of(car);
  EXPECT_EQ(a.position.x, 3.0f);
  EXPECT_EQ(a.position.z, 1.0f);
  EXPECT_FLOAT_EQ(a.velocity.x, 5.0f);
  EXPECT_FLOAT_EQ(a.velocity.y, -10.0f);
  EXPECT_EQ(a.forward.x, 0.6f);
  EXPECT_EQ(a.forward.y, 0.8f);
  // A car's half sizes (1.1 by 2.5) differ from the bike's (0.5 by 1.1) and the ped's (0.4 by
  // 0.4).
  EXPECT_EQ(a.halfWidth, 1.1f);
  EXPECT_EQ(a.halfLength, 2.5f);
  EXPECT_EQ(a.model, 150);
  EXPECT_FALSE(a.ped);
  EXPECT_EQ(a.agentId, s.IndexOf(car));
  EXPECT_EQ(a.braking, 0.0f);

  const TaxiAgent& b = *got.Of(bike);
  EXPECT_EQ(b.halfWidth, 0.5f);
  EXPECT_EQ(b.halfLength, 1.1f);
  EXPECT_EQ(b.agentId, s.IndexOf(bike));

  const TaxiAgent& w = *got.Of(walker);
  EXPECT_TRUE(w.ped);
  EXPECT_EQ(w.model, 9);
  // Ped ids are their pool index plus 100000, while vehicle ids are the bare index, so the two
  // kinds never share an id.
  EXPECT_EQ(w.agentId, 100000 + s.IndexOf(walker));
  EXPECT_EQ(w.halfWidth, 0.4f);
  EXPECT_EQ(w.halfLength, 0.4f);
  EXPECT_FLOAT_EQ(w.velocity.x, 1.0f);
  // A ped's forward is zero even though it moves along x.
  EXPECT_EQ(w.forward.x, 0.0f);
  EXPECT_EQ(w.forward.y, 0.0f);
  EXPECT_FALSE(w.drivenByAiPed);

  // Vehicles first, in pool order, then peds.
  EXPECT_EQ(got.objects[0], reinterpret_cast<CEntity*>(car));
  EXPECT_EQ(got.objects[1], reinterpret_cast<CEntity*>(bike));
  EXPECT_EQ(got.objects[2], reinterpret_cast<CEntity*>(world.player()));
}

TEST(CollectTaxiAgents, GameFiguresThatAreNotFiniteCountAsNone) {
  TaxiWorld world;
  CVehicle* car = world.street().AddVehicle(150, {3, 20, 0}, {NAN, 1});
  TaxiStreet::SetMoveSpeed(car, {INFINITY, 0});
  const Collected got = Collect(world);
  const TaxiAgent& a = *got.Of(car);
  // Both the NaN heading and the infinite speed become zero instead of being passed on.
  EXPECT_EQ(a.velocity.x, 0.0f);
  EXPECT_EQ(a.velocity.y, 0.0f);
  EXPECT_EQ(a.forward.x, 0.0f);
  EXPECT_EQ(a.forward.y, 0.0f);
}

TEST(CollectTaxiAgents, DrivenByAnAiPed) {
  struct Case {
    const char* name;
    std::function<CPed*(TaxiWorld&)> driver;
    bool flag;
  } cases[] = {
      {"no driver", [](TaxiWorld&) { return nullptr; }, false},
      {"a ped of type 4",
       [](TaxiWorld& w) {
         return w.street().AddPed(30, {50, 0, 0}, 4);
       },
       true},
      {"a ped of type 7",
       [](TaxiWorld& w) {
         return w.street().AddPed(30, {50, 0, 0}, 7);
       },
       true},
      {"a ped of type 3",
       [](TaxiWorld& w) {
         return w.street().AddPed(30, {50, 0, 0}, 3);
       },
       false},
      {"the player", [](TaxiWorld& w) { return w.player(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TaxiWorld world;
    CVehicle* car = world.street().AddVehicle(150, {20, 0, 0});
    // With no driver the car stays empty; otherwise the link is set from both sides: the car's
    // driver and the ped's seat.
    if (CPed* driver = c.driver(world)) {
      TaxiStreet::SetDriver(car, driver);
      TaxiStreet::SeatIn(driver, car);
    }
    EXPECT_EQ(Collect(world).Of(car)->drivenByAiPed, c.flag);
  }
}

// A car 20 m ahead of the cab on a route north, standing where it is while
// its game speed says what the case sets.
struct SampledCar {
  TaxiWorld world;
  // Members are initialized in order, so world exists before the car is added to its street.
  CVehicle* car = world.street().AddVehicle(150, {0, 20, 0});

  // Game speed along +y in m/s, then a collection; the clock moves on by ms.
  TaxiAgent At(float speed, uint64_t ms) {
    // The m/s figure is divided by 50 to give the game's per-1/50 s speed.
    TaxiStreet::SetMoveSpeed(car, {0, speed / 50.0f});
    const Collected got = Collect(world);
    // The clock moves after the collection, so the next At sees ms elapsed since this sample.
    platform::host::AdvanceTickMs(ms);
    return *got.Of(car);
  }
};

// The cases show that a velocity from displacement replaces the game's only when the car moved
// plausibly, faster than the game says, and within 0.5 s of the last collection.
TEST(CollectTaxiAgents, VelocityFromDisplacement) {
  {
    SCOPED_TRACE("teleported 10 m in 1/50 s: the game's velocity stays");
    SampledCar s;
    s.At(5, 20);
    // 10 m in 0.02 s would be 500 m/s, which is rejected, so the game's 5 m/s stays.
    TaxiStreet::Place(s.car, {0, 30, 0});
    const TaxiAgent a = s.At(5, 20);
    EXPECT_FLOAT_EQ(a.velocity.y, 5.0f);
  }
  {
    SCOPED_TRACE("moved 0.5 m in 0.05 s while the game says 0: 10 m/s");
    SampledCar s;
    s.At(0, 50);
    // 0.5 m over 0.05 s is 10 m/s, which is faster than the game's 0, so it is used.
    TaxiStreet::Place(s.car, {0, 20.5f, 0});
    const TaxiAgent a = s.At(0, 50);
    EXPECT_NEAR(a.velocity.y, 10.0f, 1e-3f);
    EXPECT_NEAR(a.velocity.x, 0.0f, 1e-6f);
  }
  {
    SCOPED_TRACE("slower by displacement than the game says: the game's velocity");
    SampledCar s;
    s.At(12, 50);
    TaxiStreet::Place(s.car, {0, 20.5f, 0});
    EXPECT_FLOAT_EQ(s.At(12, 50).velocity.y, 12.0f);
  }
  {
    SCOPED_TRACE("more than 0.5 s since the last collection: the game's velocity");
    SampledCar s;
    s.At(0, 600);
    // 600 ms have passed, more than the 0.5 s limit, so the 5 m jump is ignored.
    TaxiStreet::Place(s.car, {0, 25, 0});
    EXPECT_EQ(s.At(0, 20).velocity.y, 0.0f);
  }
}

TEST(CollectTaxiAgents, BrakingAgainstASpeedFromBefore) {
  {
    SCOPED_TRACE("10 m/s after 14 m/s 0.5 s before");
    SampledCar s;
    EXPECT_EQ(s.At(14, 500).braking, 0.0f);
    // (14 - 10) / 0.5 s gives the 8 m/s² checked next.
    const TaxiAgent a = s.At(10, 20);
    EXPECT_NEAR(a.braking, 8.0f, 1e-4f);
    // Braking that hard it counts as standing: the cap is a parked car's.
    const std::vector<Vec3> route = {{0, 0, 0}, {0, 200, 0}};
    const TaxiAgent agents[] = {a};
    // The expected cap is the same one the route-relation table gives a standing car.
    const taxi::RouteScanResult scan = taxi::ScanRouteObstacles(route, {0, 0, 0}, 10, agents, 0, 1);
    EXPECT_NEAR(scan.cap, std::sqrt(7.0f * 10 + 27.5625f) - 5.25f, 1e-4f);
    TaxiAgent rolling = a;
    rolling.braking = 0;
    const TaxiAgent others[] = {rolling};
    EXPECT_GT(taxi::ScanRouteObstacles(route, {0, 0, 0}, 10, others, 0, 1).cap, scan.cap + 1.0f);
  }
  {
    SCOPED_TRACE("the reference stays until it is 200 ms old");
    SampledCar s;
    // The timeline is: the reference is 14 at 0 s; at 0.1 s it is too young to use; at 0.3 s it
    // gives (14 - 10) / 0.3 ≈ 13.33, and that sample becomes the reference for the one at 0.4 s.
    s.At(14, 100);
    EXPECT_EQ(s.At(12, 200).braking, 0.0f);                  // 0.1 s: too soon to say
    EXPECT_NEAR(s.At(10, 100).braking, 4.0f / 0.3f, 1e-3f);  // against 14 m/s 0.3 s before
    EXPECT_EQ(s.At(9, 100).braking, 0.0f);                   // the new reference is 0.1 s old
  }
  {
    SCOPED_TRACE("speeding up is no braking; more than 1 s is too long ago");
    SampledCar s;
    s.At(10, 500);
    EXPECT_EQ(s.At(14, 1100).braking, 0.0f);
    // The 14 m/s sample is now 1.1 s old, past the 1 s limit, so the drop to 5 m/s gives no
    // braking.
    EXPECT_EQ(s.At(5, 20).braking, 0.0f);
  }
  {
    SCOPED_TRACE("clamped to 50");
    SampledCar s;
    s.At(40, 200);
    // 40 m/s to 0 in 0.2 s would be 200 m/s², but it is capped at 50.
    EXPECT_EQ(s.At(0, 20).braking, 50.0f);
  }
}

TEST(CollectTaxiAgents, TheListsKeepTheirCapacity) {
  TaxiWorld world;
  for (int i = 0; i < 20; ++i) world.street().AddVehicle(150, {static_cast<float>(i), 10, 0});
  Collected got;
  const taxi::TaxiState& t = taxi::Taxi();
  // Two collections first let every buffer reach its working size before the data pointers are
  // taken.
  for (int i = 0; i < 2; ++i) taxi::CollectTaxiAgents(world.cab(), got.agents, got.objects, got.vehicles);
  const TaxiAgent* agents = got.agents.data();
  const CEntity* const* objects = got.objects.data();
  const taxi::VelocitySample* previous = t.previousSamples.data();
  const taxi::VelocitySample* current = t.currentSamples.data();
  for (int i = 0; i < 2; ++i) taxi::CollectTaxiAgents(world.cab(), got.agents, got.objects, got.vehicles);
  EXPECT_EQ(got.agents.data(), agents);
  EXPECT_EQ(got.objects.data(), objects);
  EXPECT_EQ(t.previousSamples.data(), previous);
  EXPECT_EQ(t.currentSamples.data(), current);
  // Only the 20 cars are sampled; the cab is not, and neither the count nor the samples include
  // it.
  EXPECT_EQ(t.previousSamples.size(), 20u);
  EXPECT_EQ(got.vehicles, 20);
}

TEST(IsVehicleInPool, Table) {
  struct Case {
    const char* name;
    std::function<const void*(TaxiWorld&)> pointer;
    bool live;
  } cases[] = {
      {"the cab", [](TaxiWorld& w) { return w.cab(); }, true},
      {"null", [](TaxiWorld&) { return nullptr; }, false},
      {"inside a vehicle, not at its start", [](TaxiWorld& w) { return reinterpret_cast<const uint8_t*>(w.cab()) + 4; },
       false},
      {"a freed slot",
       [](TaxiWorld& w) {
         w.street().FreeVehicle(w.cab());
         return w.cab();
       },
       false},
      {"a ped", [](TaxiWorld& w) { return w.player(); }, false},
      {"past the pool's last slot",
       [](TaxiWorld& w) {
         // The address lies slot count times entry size past the cab.
         return reinterpret_cast<const uint8_t*>(w.cab()) + w.street().vehicleSlots() * game::kVehiclePoolEntrySize;
       },
       false},
      {"no pool",
       [](TaxiWorld& w) {
         // The game's pool pointer is set to zero, so no pool can be found.
         w.game().WriteU32(game::En10(game::Sym::VehiclePool), 0);
         return w.cab();
       },
       false},
      {"a pool of 4097 slots",
       [](TaxiWorld& w) {
         w.street().vehiclePool().size = 4097;
         return w.cab();
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TaxiWorld world;
    const void* p = c.pointer(world);
    // On success the same pointer comes back; otherwise nullptr.
    EXPECT_EQ(taxi::IsVehicleInPool(p), c.live ? p : nullptr);
  }
}

TEST(RelateEntityToRoute, Table) {
  const std::vector<Vec3> route = {{0, 0, 0}, {0, 100, 0}};
  auto car = [](Vec3 at, taxi::Vec2 velocity = {}) {
    TaxiAgent a;
    a.position = at;
    a.velocity = velocity;
    a.forward = {0, 1};
    a.model = 150;
    a.agentId = 3;
    return a;
  };
  TaxiAgent crossing = car({6, 25, 0}, {-1.5f, 0});
  crossing.ped = true;
  crossing.halfWidth = crossing.halfLength = 0.4f;
  crossing.forward = {0, 0};
  // This is the cap for a standing car 20 m ahead; the braking test expects the same figure.
  const float parkedCap = std::sqrt(7.0f * 10 + 27.5625f) - 5.25f;
  struct Case {
    const char* name;
    std::vector<Vec3> route;
    TaxiAgent agent;
    float ahead, lateral, dz, cap;
    bool corridor, limited, predicted;
  } cases[] = {
      {"parked 20 m ahead, 1 m left", route, car({-1, 20, 0}), 20, 1, 0, parkedCap, true, true, false},
      {"20 m ahead, 3 m right", route, car({3, 20, 0}), 20, -3, 0, 1e9f, false, false, false},
      {"20 m ahead, 2.5 m left", route, car({-2.5f, 20, 0}), 20, 2.5f, 0, parkedCap, true, true, false},
      {"5 m up", route, car({-1, 20, 5}), 20, 1, 5, 1e9f, true, false, false},
      {"behind the cab", route, car({0.5f, -10, 0}), -10, -0.5f, 0, 1e9f, true, false, false},
      {"a ped about to cross ahead", route, crossing, 25, -6, 0, -1, false, true, true},
      {"one point", {{0, 0, 0}}, car({-1, 20, 0}), 0, 0, 0, 1e9f, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const taxi::RouteRelation r = taxi::RelateEntityToRoute(c.route, {0, 0, 0}, 10, c.agent, 0, 1);
    EXPECT_NEAR(r.ahead, c.ahead, 1e-4f);
    EXPECT_NEAR(r.lateral, c.lateral, 1e-4f);
    EXPECT_EQ(r.heightDifference, c.dz);
    if (c.cap >= 0) {
      EXPECT_NEAR(r.cap, c.cap, 1e-3f);
    }
    EXPECT_EQ(r.inCorridor, c.corridor);
    EXPECT_EQ(r.limited, c.limited);
    EXPECT_EQ(r.predicted, c.predicted);
  }
}

// The drive as a contact line reads it: heading north along the route at
// 5 m/s toward 8 m/s, yielding.
void DriveNorth() {
  taxi::TaxiDriveState& drive = taxi::Taxi().drive;
  drive.route = {{0, 0, 0}, {0, 100, 0}};
  drive.currentSpeed = 5;
  drive.driveSpeed = 8;
  drive.yielding = true;
}

TEST(LogTaxiContact, TheThreeHeadersAndTheDetail) {
  TaxiWorld world;
  DriveNorth();
  CVehicle* listed = world.street().AddVehicle(150, {-1, 20, 0});
  CPed* walker = world.street().AddPed(9, {-1.5f, 6, 0});
  CVehicle* unlisted = world.street().AddVehicle(160, {-2, 10, 0.5f});
  TaxiStreet::SetVisible(unlisted, false);
  Collected got = Collect(world);
  // The unlisted one as the list had it before it turned up.
  for (size_t i = 0; i < got.objects.size(); ++i)
    if (got.objects[i] == reinterpret_cast<CEntity*>(unlisted)) {
      got.objects.erase(got.objects.begin() + static_cast<long>(i));
      got.agents.erase(got.agents.begin() + static_cast<long>(i));
    }
  // Added after the collection, so it is in neither list and gets the short header.
  CPed* stranger = world.street().AddPed(9, {0, 3, 0});  // not collected

  taxi::LogTaxiContact("box", world.cab(), listed, 0.12f, taxi::Taxi().drive.route, got.agents, got.objects);
  taxi::LogTaxiContact("box", world.cab(), walker, 0.2f, taxi::Taxi().drive.route, got.agents, got.objects);
  taxi::LogTaxiContact("damage-entity", world.cab(), unlisted, -1.0f, taxi::Taxi().drive.route, got.agents,
                       got.objects);
  taxi::LogTaxiContact("box", world.cab(), stranger, 0.1f, taxi::Taxi().drive.route, got.agents, got.objects);
  const std::string strangerText = core::FormatHex32(game::AddrOf(stranger));
  // The third line's dist=10.2 is the 3D distance to {-2,10,0.5}: the square root of 4 + 100 +
  // 0.25.
  EXPECT_EQ(world.LogLines("Taxi contact: "),
            (std::vector<std::string>{
                "Taxi contact: box vehicle model=150 agent=0 gap=0.12 ahead=20.0 lateral=1.0 dz=0.0 v=0.0,0.0 "
                "inCorridor=1 yieldAlone=1 predicted=0 limit=4.6 speed=5.0 target=8.0 yielding=1 pass=none",
                "Taxi contact: box ped model=9 agent=2 gap=0.20 ahead=6.0 lateral=1.5 dz=0.0 v=0.0,0.0 "
                "inCorridor=1 yieldAlone=1 predicted=0 limit=0.8 speed=5.0 target=8.0 yielding=1 pass=none",
                "Taxi contact: damage-entity vehicle model=160 NOT in the agent list (visible=0 collision=1 "
                "dist=10.2 dz=0.5) gap=-1.00 ahead=10.0 lateral=2.0 dz=0.5 v=0.0,0.0 inCorridor=1 yieldAlone=1 "
                "predicted=0 limit=0.0 speed=5.0 target=8.0 yielding=1 pass=none",
                "Taxi contact: box with a non-vehicle or unlisted entity " + strangerText + " speed=5.0",
            }));
  // FormatHex32 always gives 8 digits, whatever the address.
  EXPECT_EQ(strangerText.size(), 8u);
  // Every call counts as a contact, including the two with entities that are not in the list.
  EXPECT_EQ(taxi::Taxi().drive.contacts, 4);
}

TEST(LogTaxiContact, TwoHundredLinesWhileTheCountGoesOn) {
  TaxiWorld world;
  DriveNorth();
  CVehicle* car = world.street().AddVehicle(150, {-1, 20, 0});
  const Collected got = Collect(world);
  for (int i = 0; i < 205; ++i)
    taxi::LogTaxiContact("box", world.cab(), car, 0.1f, taxi::Taxi().drive.route, got.agents, got.objects);
  // Logging stops at 200 lines, while contacts keeps counting all 205 calls.
  EXPECT_EQ(world.LogLines("Taxi contact: ").size(), 200u);
  EXPECT_EQ(taxi::Taxi().drive.contacts, 205);
  EXPECT_EQ(taxi::Taxi().drive.contactLogLines, 200);
  // A new drive state logs again.
  taxi::Taxi().drive = {};
  DriveNorth();
  taxi::LogTaxiContact("box", world.cab(), car, 0.1f, taxi::Taxi().drive.route, got.agents, got.objects);
  EXPECT_EQ(world.LogLines("Taxi contact: ").size(), 201u);
}

}  // namespace
