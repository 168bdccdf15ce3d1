// What the log says about a city car: the matrix check, the trace of its
// first two seconds, the launch and flip lines, and the texts every city
// line about a car or an entity ends with.
#include "city/car_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "beat/state.h"
#include "city/state.h"
#include "club/ped_memory.h"
#include "tests/city/city_fixture.h"

namespace {

using citytest::CityFixture;
using citytest::CountPrefix;

struct CarTrace : CityFixture {
  CVehicle* car = nullptr;
  CPed* driver = nullptr;

  // The driver's pedState 50 and byte160 3 appear as npcState=50 and npcBy=3 in the golden lines.
  // Bounce is disabled so lines read bounce=0, and the health layout probe is set so health is
  // printed.
  void SetUp() override {
    CityFixture::SetUp();
    club::DetectPrivatePedMemory();
    beat::Beat().PluginBounceSettings.Enabled = false;
    City().probes.vehicleHealthLayout = city::kProbeYes;
    car = PlaceCar(2, {520.0f, -70.0f, 10.0f});
    // No route nodes: the offset from the route is 0.
    car->currentNode = -1;
    car->nextNode = -1;
    driver = Actor(city::kCityWalkerCount + 2).ped;
    driver->pedState = 50;
    driver->byte160 = 3;
  }
  void Trace(uint64_t at, int slot = 2) {
    // The fixture's driver is passed whatever the slot, including slot 3.
    city::TraceCityCar(slot, Slot(slot), Slot(slot).car, driver, world.player, at);
  }
  // Unlike a search anywhere in the line, this keeps only lines that start with the prefix.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : world.Log())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
};

TEST_F(CarTrace, UnitAxesAreOrthonormal) {
  const city::CityCarBasis basis = city::CheckCityCarBasis(car);
  EXPECT_TRUE(basis.orthonormal);
  EXPECT_EQ(basis.text, " basis=1.000000,1.000000,1.000000 dots=0.000000,0.000000,0.000000");
  Trace(now);
  EXPECT_TRUE(Lines("City car matrix").empty());
  EXPECT_EQ(City().counters.basisFaults, 0u);
}

TEST_F(CarTrace, BasisTolerances) {
  const struct {
    game::RwV3d right;
    game::RwV3d forward;
    bool orthonormal;
  } cases[] = {
      {{1.02f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, true},
      {{1.03f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, false},
      {{0.97f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, false},
      {{1.0f, 0.0f, 0.0f}, {0.015f, 1.0f, 0.0f}, true},
      {{1.0f, 0.0f, 0.0f}, {0.03f, 1.0f, 0.0f}, false},
      {{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, false},
      {{1.0f, 0.0f, 0.0f}, {0.0f, std::numeric_limits<float>::infinity(), 0.0f}, false},
  };
  for (const auto& c : cases) {
    car->entity.placement.right = c.right;
    car->entity.placement.up = c.forward;
    EXPECT_EQ(city::CheckCityCarBasis(car).orthonormal, c.orthonormal) << c.right.x << " " << c.forward.x;
  }
}

// A broken matrix is logged once in the car's life, however long it lasts.
TEST_F(CarTrace, LongRightRowGivesOneMatrixLine) {
  car->entity.placement.right = {1.03f, 0.0f, 0.0f};
  // Traced every 50 ms for 3 s; the one line is written on the first trace, at ageMs=0.
  for (uint64_t t = now; t < now + 3000; t += 50) Trace(t);
  const std::vector<std::string> lines = Lines("City car matrix not orthonormal");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("City car matrix not orthonormal ageMs=0 basis=1.030000,1.000000,1.000000 "
                           "dots=0.000000,0.000000,0.000000 bounce=0 slot=2 model=130 status=2 driver=npc ",
                           0),
            0u)
      << lines[0];
  EXPECT_EQ(City().counters.basisFaults, 1u);
  EXPECT_TRUE(Slot(2).basisFaultLogged);
}

// The trace's speed is the horizontal length of (0.3, 0.4), which is 0.5; z goes to speedZ alone.
// offLink is 0 because the car has no route nodes.
TEST_F(CarTrace, TraceLineGolden) {
  car->moveSpeed = {0.3f, 0.4f, -0.25f};
  car->turnSpeed = {0.0f, 0.5f, -0.25f};
  car->steerAngle = 0.125f;
  car->gasPedal = 0.75f;
  car->brakePedal = 0.0f;
  reinterpret_cast<CAutomobile*>(car)->wheelsOnGround = 4;
  Trace(now + 100);
  EXPECT_EQ(Lines("City car trace"),
            std::vector<std::string>{"City car trace slot=2 ageMs=100 upZ=1.000000 fwdZ=0.000000 rightZ=0.000000 "
                                     "speed=0.500000 speedZ=-0.250000 turn=0.000000,0.500000,-0.250000 "
                                     "steer=0.125000 gas=0.750000 brake=0.000000 wheels=4 offLink=0.000000 "
                                     "pos=520.000000,-70.000000,10.000000 bounce=0 basis=1.000000,1.000000,"
                                     "1.000000 dots=0.000000,0.000000,0.000000"});
}

// One line each 100 ms while the car is at most 2000 ms old: 21 lines.
TEST_F(CarTrace, TraceLinesStopOnceTheCarIsTwoSecondsOld) {
  // Traces come every 50 ms, but lines appear only at ageMs 0, 100 and so on up to 2000, which is
  // 21 lines.
  for (uint64_t t = now; t <= now + 3000; t += 50) Trace(t);
  const std::vector<std::string> lines = Lines("City car trace slot=2 ");
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines.front().rfind("City car trace slot=2 ageMs=0 ", 0), 0u);
  EXPECT_EQ(lines.back().rfind("City car trace slot=2 ageMs=2000 ", 0), 0u);
  EXPECT_TRUE(Slot(2).traceDone);
  EXPECT_EQ(City().logCounts.tracedCars, 1u);
}

TEST_F(CarTrace, TheFortyFirstCarIsNotTraced) {
  // With 39 cars already traced, this car is the 40th.
  City().logCounts.tracedCars = 39;
  Trace(now);
  EXPECT_EQ(Lines("City car trace").size(), 1u) << "the fortieth car is";
  EXPECT_EQ(City().logCounts.tracedCars, 40u);

  CVehicle* next = PlaceCar(3, Near(60.0f));
  next->currentNode = -1;
  next->nextNode = -1;
  for (uint64_t t = now; t <= now + 500; t += 50) Trace(t, 3);
  EXPECT_EQ(Lines("City car trace slot=3").size(), 0u);
  // An untraced car is still marked done, and the count stays at 40.
  EXPECT_TRUE(Slot(3).traceDone);
  EXPECT_EQ(City().logCounts.tracedCars, 40u);
}

TEST_F(CarTrace, LaunchAndFlipThresholdsAreStrict) {
  // Exactly 0.15 upward speed and an upZ of exactly 0.3 are below the thresholds, yet 0.3 is
  // recorded as the lowest upZ.
  car->moveSpeed.z = 0.15f;
  car->entity.placement.at.z = 0.3f;
  Trace(now);
  EXPECT_TRUE(Lines("City car launched").empty());
  EXPECT_TRUE(Lines("City car flipped").empty());
  EXPECT_EQ(Slot(2).minUpZ, 0.3f);

  car->entity.placement.at.z = std::numeric_limits<float>::quiet_NaN();
  car->moveSpeed.z = std::numeric_limits<float>::quiet_NaN();
  Trace(now + 50);
  EXPECT_TRUE(Lines("City car flipped").empty());
  EXPECT_TRUE(Lines("City car launched").empty());
  EXPECT_EQ(Slot(2).minUpZ, 0.3f) << "NaN is no new lowest";
  EXPECT_FALSE(Slot(2).flipLogged);
  EXPECT_FALSE(Slot(2).launchLogged);

  car->moveSpeed.z = 0.1501f;
  car->entity.placement.at.z = 0.2999f;
  // The second trace adds no lines: each of launch and flip is logged once.
  Trace(now + 100);
  Trace(now + 150);
  EXPECT_EQ(Lines("City car launched").size(), 1u);
  EXPECT_EQ(Lines("City car flipped").size(), 1u);
  EXPECT_EQ(City().counters.launches, 1u);
  EXPECT_EQ(City().counters.flips, 1u);
  EXPECT_EQ(Slot(2).minUpZ, 0.2999f);
}

TEST_F(CarTrace, LaunchLineGolden) {
  car->moveSpeed = {0.0f, 0.0f, 0.5f};
  car->turnSpeed = {0.0f, 0.3f, 0.4f};
  car->steerAngle = -0.25f;
  Slot(2).released = true;
  city::CitySlot& slot = Slot(2);
  slot.spawnTime = now - 700;
  CEntity* building = static_cast<CEntity*>(world.game().Allocate(0x60));
  // Type bits 1 with status 0 describe this entity as building:12.
  building->typeAndStatus = 1;
  building->modelIndex = 12;
  car->lastHitEntity.set(building);
  world.player->pedState = 1;
  world.player->word164 = 0;
  Trace(now);
  const std::vector<std::string> lines = Lines("City car launched");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "City car launched ageMs=700 upZ=1.000000 speedZ=0.500000 turn=0.500000 wheelsOnGround=0 "
            "lastHit=building:12 released=1 steer=-0.250000 offLink=0.000000 basis=1.000000,1.000000,1.000000 "
            "dots=0.000000,0.000000,0.000000 bounce=0 pos=520.000000,-70.000000,10.000000 slot=2 model=130 "
            "status=2 driver=npc hb=0 brake=0.000000 gas=0.000000 speed=0.500000 in=0/0 out=0 jacked=0 mission=0 "
            "health=1000.000000 npcState=50 npcObj=0 npcBy=3 npcInCar=1 npcHp=100.000000 playerState=1 "
            "playerObj=0");
}

// The hitter a car remembers may have left the game long ago: its memory
// is tested before its type and model are read.
TEST_F(CarTrace, AGoneHitterIsStale) {
  car->moveSpeed.z = 0.5f;
  car->lastHitEntity.raw = 0x1000;
  Trace(now);
  const std::vector<std::string> lines = Lines("City car launched");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" lastHit=stale "), std::string::npos) << lines[0];
}

TEST_F(CarTrace, DescribeCityCarGolden) {
  car->flags1F9 = kVehicleHandbrakeFlag;
  car->flags1FB = kVehicleJackedFlag;
  car->brakePedal = 0.5f;
  car->gasPedal = 0.25f;
  car->moveSpeed = {0.3f, 0.4f, 0.0f};
  car->pedsGettingIn = 1;
  car->gettingInFlags = 2;
  car->gettingOutFlags = 4;
  car->carMission = 3;
  world.player->pedState = 1;
  world.player->word164 = 7;
  // hb and jacked come from the two flags, in=1/2 from pedsGettingIn and gettingInFlags, speed 0.5
  // from (0.3, 0.4, 0), and playerObj=7 from word164.
  EXPECT_EQ(city::DescribeCityCar(2, car, driver, world.player),
            " slot=2 model=130 status=2 driver=npc hb=1 brake=0.500000 gas=0.250000 speed=0.500000 in=1/2 out=4 "
            "jacked=1 mission=3 health=1000.000000 npcState=50 npcObj=0 npcBy=3 npcInCar=1 npcHp=100.000000 "
            "playerState=1 playerObj=7");
}

TEST_F(CarTrace, DescribeCityCarLeavesOutWhatItCannotKnow) {
  // With the probe set to no, health and everything after it are left out; without a driver or
  // player, driver reads other.
  City().probes.vehicleHealthLayout = city::kProbeNo;
  EXPECT_EQ(city::DescribeCityCar(2, car, nullptr, nullptr),
            " slot=2 model=130 status=2 driver=other hb=0 brake=0.000000 gas=0.000000 speed=0.000000 in=0/0 out=0 "
            "jacked=0 mission=0");
  // The kinds of driver.
  EXPECT_NE(city::DescribeCityCar(2, car, driver, nullptr).find(" driver=npc "), std::string::npos);
  car->driver.set(world.player);
  EXPECT_NE(city::DescribeCityCar(2, car, driver, world.player).find(" driver=player "), std::string::npos);
  car->driver.raw = 0;
  EXPECT_NE(city::DescribeCityCar(2, car, driver, world.player).find(" driver=none "), std::string::npos);
  // A driver out of this car.
  driver->inVehicle = 0;
  EXPECT_NE(city::DescribeCityCar(2, car, driver, nullptr).find(" npcInCar=0 "), std::string::npos);
}

TEST_F(CarTrace, DescribeEntity) {
  const auto entity = [&](uint8_t type, int16_t model) {
    auto* e = static_cast<CEntity*>(world.game().Allocate(0x60));
    // The type sits in the low three bits and the status from bit 3 up. Types 1 to 5 have names,
    // while 0 and 6 print as entity.
    e->typeAndStatus = static_cast<uint8_t>(type | 3 << 3);
    e->modelIndex = model;
    return e;
  };
  const struct {
    const CEntity* entity;
    const char* text;
  } cases[] = {
      {nullptr, "none"},
      {entity(1, 12), "building:12"},
      {entity(2, 130), "vehicle:130"},
      {entity(3, 20), "ped:20"},
      {entity(4, 1500), "object:1500"},
      {entity(5, 7), "dummy:7"},
      {entity(6, -1), "entity:-1"},
      {entity(0, 3), "entity:3"},
      {reinterpret_cast<const CEntity*>(uintptr_t{0x1000}), "stale"},
  };
  for (const auto& c : cases) EXPECT_EQ(city::DescribeEntity(c.entity), c.text);
  EXPECT_EQ(city::DescribeEntity(&car->entity), "vehicle:130");
}

// "%f" of a car flung far away prints dozens of digits; the line keeps all
// of them and its tail.
TEST_F(CarTrace, HugeNumbersAreNotCut) {
  // %f writes every digit of 1e30; the check on the tail shows the line is not cut short.
  car->entity.placement.pos = {1e30f, -1e30f, 1e30f};
  car->moveSpeed = {1e30f, 1e30f, -1e30f};
  Trace(now);
  const std::vector<std::string> lines = Lines("City car trace");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" pos=1000000015047466219876688855040.000000,-1000000015047466219876688855040.000000,"),
            std::string::npos)
      << lines[0];
  const std::string tail = " dots=0.000000,0.000000,0.000000";
  ASSERT_GT(lines[0].size(), tail.size());
  EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail) << lines[0];
}

TEST_F(CarTrace, SlotModelStatus) {
  // kEntityStatusPhysics shifted past the three type bits prints as status=3.
  car->entity.typeAndStatus = static_cast<uint8_t>(2 | kEntityStatusPhysics << 3);
  car->entity.modelIndex = 191;
  EXPECT_EQ(city::FormatSlotModelStatus(7, car), " slot=7 model=191 status=3");
}

}  // namespace
