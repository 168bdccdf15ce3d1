// What the physics does to a city car: hits by other vehicles, counted
// once per ram, and the drop from its rails into physics, with what the car
// touches.
#include "city/car_contacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "city/state.h"
#include "tests/support/doubles/city_update_game.h"
#include "tests/city/city_fixture.h"

namespace {

using citytest::CityFixture;
using citytest::CountPrefix;

struct CarContacts : CityFixture {
  sim::CityUpdateGame update{world.game()};
  CVehicle* car = nullptr;
  CVehicle* rammer = nullptr;
  CVehicle* other = nullptr;
  CPed* walker = nullptr;

  void SetUp() override {
    CityFixture::SetUp();
    City().CityDispatchInstalled = true;
    car = PlaceCar(0, Near(20.0f));
    rammer = world.city.AddCar(131, Near(24.0f));
    other = world.city.AddCar(132, Near(-30.0f));
    walker = world.AddPed(40);
  }
  void Monitor() { city::MonitorCityCarContacts(0, Slot(0), car, now); }
  // The lines about cars (the probes write their own first).
  std::vector<std::string> CarLines() const {
    std::vector<std::string> lines;
    for (const std::string& l : world.Log())
      if (l.rfind("City car ", 0) == 0) lines.push_back(l);
    return lines;
  }
};

// (time, hitter, health) in order, and the contacts counted after each.
struct ContactStep {
  uint64_t atMs;
  int hitter;  // 0 none, 1 the rammer, 2 the other car, 3 a ped
  float health;
  uint32_t contacts;
};

TEST_F(CarContacts, EachRamCountsOnceAndAHarderOneAgainAfterASecond) {
  const std::vector<ContactStep> steps = {
      {0, 0, 1000.0f, 0},     // nothing yet
      {100, 1, 990.0f, 1},    // a new hitter
      {600, 1, 950.0f, 1},    // the same, within 1 s of the last contact
      {1099, 1, 940.0f, 1},   // still within 1 s
      {1100, 1, 940.0f, 2},   // 1 s on and 50 lost since the contact
      {2200, 1, 935.0f, 2},   // 5 lost: not another ram
      {3300, 1, 934.9f, 3},   // a little more than 5
      {3400, 3, 930.0f, 3},   // a ped hit is no vehicle contact
      {3500, 1, 930.0f, 4},   // the rammer again, after the ped
      {3600, 2, 930.0f, 5},   // another vehicle at once
      {3700, 0, 930.0f, 5},   // nothing
      {3800, 2, 930.0f, 6},   // the same vehicle after nothing is new again
  };
  const CEntity* hitters[] = {nullptr, &rammer->entity, &other->entity, &walker->entity};
  const uint64_t start = now;
  for (const ContactStep& s : steps) {
    now = start + s.atMs;
    car->lastHitEntity.set(hitters[s.hitter]);
    car->health = s.health;
    Monitor();
    EXPECT_EQ(City().counters.cityCarContacts, s.contacts) << "at " << s.atMs;
  }
  EXPECT_EQ(CountPrefix(world.Log(), "City car contact slot=0 model=130 status=2 other="), 6u);
  EXPECT_EQ(City().counters.railToPhysics, 0u);
}

TEST_F(CarContacts, TheContactLineSaysWhatHappened) {
  car->moveSpeed = {0.06f, 0.08f, 0.0f};  // 5 m/s
  Slot(0).released = true;
  update.Ram(car, &rammer->entity, 12.5f);
  Monitor();
  const std::vector<std::string> log = CarLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].rfind("City car contact slot=0 model=130 status=3 other=", 0), 0u) << log[0];
  EXPECT_NE(log[0].find(" health=987.500000 speed=5.000000 released=1"), std::string::npos) << log[0];
}

// Without the vehicle layout every health reads -1: only a new hitter
// counts, and the line says -1.
TEST_F(CarContacts, WithoutTheHealthLayoutOnlyANewHitterCounts) {
  City().CityDispatchInstalled = false;
  car->lastHitEntity.set(&rammer->entity);
  Monitor();
  car->health = 500.0f;
  now += 5000;
  Monitor();
  EXPECT_EQ(City().counters.cityCarContacts, 1u);
  EXPECT_EQ(Slot(0).lastHealth, -1.0f);
  ASSERT_EQ(CarLines().size(), 1u);
  EXPECT_NE(CarLines()[0].find(" health=-1.000000 "), std::string::npos);
}

// A hitter the game has freed since is no vehicle hit, and is never read.
TEST_F(CarContacts, AFreedHitterIsNoContact) {
  auto* gone = static_cast<CEntity*>(world.game().Allocate(0x1000, 0x1000));
  gone->typeAndStatus = 2;
  world.game().Uncommit(reinterpret_cast<uintptr_t>(gone), 0x1000);
  car->lastHitEntity.set(gone);
  Monitor();
  EXPECT_EQ(City().counters.cityCarContacts, 0u);
  EXPECT_EQ(Slot(0).lastHitEntity, gone);
}

TEST_F(CarContacts, WhileReversingTheContactEndsTheReverse) {
  Slot(0).guard.reverseState = 1;
  car->lastHitEntity.set(&rammer->entity);
  Monitor();
  EXPECT_TRUE(Slot(0).contactWhileReversing);
  EXPECT_EQ(City().counters.contactsWhileReversing, 1u);
  const std::vector<std::string> log = CarLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].rfind("City car CONTACT while reversing slot=0 model=130 other=", 0), 0u);
  EXPECT_EQ(log[1].rfind("City car contact slot=0 ", 0), 0u);
}

// One line per drop from simple to physics; staying in physics says
// nothing, going back and dropping again says it again.
TEST_F(CarContacts, LeavingTheRailsOnceForEachDrop) {
  car->previousNode = 7;
  car->currentNode = 8;
  car->nextNode = 7;
  car->tempAction = 19;
  car->drivingStyle = 2;
  const auto status = [&](uint8_t s) { car->entity.typeAndStatus = static_cast<uint8_t>(s << 3 | 2); };
  const std::vector<uint8_t> statuses = {2, 3, 3, 3, 2, 2, 3, 3};
  for (uint8_t s : statuses) {
    status(s);
    Monitor();
    now += 100;
  }
  EXPECT_EQ(City().counters.railToPhysics, 2u);
  const std::vector<std::string> log = CarLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].rfind("City car left the rails (physics) slot=0 model=130 lastHit=", 0), 0u) << log[0];
  EXPECT_NE(log[0].find(" ageMs=100 speed=0.000000 temp=19 style=2 touched=none nodes=7>8>7 uturn=1 nearestCar=4.000000"),
            std::string::npos)
      << log[0];
}

// A new slot has no last status: a car already in physics is no drop.
TEST_F(CarContacts, ANewSlotInPhysicsIsNoDrop) {
  car->entity.typeAndStatus = static_cast<uint8_t>(3 << 3 | 2);
  Monitor();
  EXPECT_EQ(City().counters.railToPhysics, 0u);
  EXPECT_EQ(Slot(0).lastStatus, 3);
}

TEST_F(CarContacts, TheLineCountsStopAtSixtyAndTheCountersGoOn) {
  City().logCounts.carEvents = 59;
  for (int k = 0; k < 3; ++k) {
    car->lastHitEntity.set(k % 2 ? &rammer->entity : &other->entity);
    Monitor();
  }
  EXPECT_EQ(City().counters.cityCarContacts, 3u);
  EXPECT_EQ(City().logCounts.carEvents, 60u);
  EXPECT_EQ(CarLines().size(), 1u);
}

TEST_F(CarContacts, TouchesInTheGamesOrderWithStalePointers) {
  EXPECT_EQ(city::DescribeCarTouches(car), " touched=none");
  auto* gone = static_cast<CEntity*>(world.game().Allocate(0x1000, 0x1000));
  world.game().Uncommit(reinterpret_cast<uintptr_t>(gone), 0x1000);
  update.SetTouches(car, {&rammer->entity, &other->entity, &walker->entity, gone, &rammer->entity, nullptr});
  const std::string text = city::DescribeCarTouches(car);
  ASSERT_EQ(text.rfind(" touched=", 0), 0u);
  std::vector<std::string> items;
  std::stringstream list(text.substr(9));
  for (std::string item; std::getline(list, item, ',');) items.push_back(item);
  ASSERT_EQ(items.size(), 6u) << text;
  EXPECT_EQ(items[3], "stale");
  EXPECT_EQ(items[5], "none");
  EXPECT_EQ(items[0], items[4]);
  for (size_t k : {0u, 1u, 2u}) EXPECT_NE(items[k], "stale") << text;
  // The game counts more records than it keeps entities for.
  update.SetTouches(car, {&rammer->entity}, 9);
  const std::string six = city::DescribeCarTouches(car);
  EXPECT_EQ(std::count(six.begin(), six.end(), ','), 5) << six;
}

}  // namespace
