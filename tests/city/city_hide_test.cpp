// Hiding city peds and cars and retiring cars: what leaves the world, what
// is cleared, what is remembered, and the fire pointer a retired car may
// carry.
#include "city/city_hide.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "city/state.h"
#include "tests/city/city_fixture.h"

namespace {

using citytest::CityFixture;
using citytest::CountPrefix;

// Collects every object the world reports through its "remove" call, so each test can count how
// often a car or ped left the world; other calls it reports are ignored.
struct CityHide : CityFixture {
  std::vector<const void*> removed;
  void SetUp() override {
    CityFixture::SetUp();
    world.onCall = [this](const std::string& call, const void* object) {
      if (call == "remove") removed.push_back(object);
    };
  }
  // Counts the removals of one object: 1 means it left the world once, 2 would mean it was removed
  // a second time.
  size_t Removals(const void* object) const {
    return static_cast<size_t>(std::count(removed.begin(), removed.end(), object));
  }
  // Driver entries follow the walker entries, so slot i's driver is actor kCityWalkerCount + i,
  // the same entry PlaceCar seats in the car.
  club::ActorRecord& Driver(int i) { return Actor(city::kCityWalkerCount + i); }
};

TEST_F(CityHide, RetiringAParkedSlotRemovesNothingTwice) {
  CVehicle* car = PlaceCar(5, Near(40.0f));
  CPed* driver = Driver(5).ped;
  // Hiding the slot's car parks it and removes both car and driver from the world once each,
  // before the car is retired.
  city::HideCityCar(Slot(5), Driver(5));
  ASSERT_TRUE(Slot(5).parked);
  EXPECT_EQ(Removals(car), 1u);
  EXPECT_EQ(Removals(driver), 1u);
  EXPECT_TRUE(Driver(5).removed);
  // Motion and the collision and visible flags are set again after hiding, so the checks below
  // show that the retire step clears them itself.
  car->moveSpeed = {1.0f, 2.0f, 0.0f};
  car->turnSpeed = {0.0f, 0.0f, 0.1f};
  car->entity.flags51 = kEntityCollisionFlag;
  car->entity.flags52 = kEntityVisibleFlag;
  const int32_t handle = Slot(5).handle;
  // With a release reason set, the retire log line shows reason=driver-gone, and the retire resets
  // the slot's reason to kept.
  Slot(5).releaseReason = city::kReleaseDriverGone;

  city::RetireCityCar(5, Slot(5), Driver(5), "unfit for reuse");
  EXPECT_EQ(Removals(car), 1u) << "a parked car is not removed from the world a second time";
  EXPECT_EQ(car->entity.flags51 & kEntityCollisionFlag, 0);
  EXPECT_EQ(car->entity.flags52 & kEntityVisibleFlag, 0);
  EXPECT_EQ(car->moveSpeed.y, 0.0f);
  EXPECT_EQ(car->turnSpeed.z, 0.0f);
  ASSERT_EQ(City().RetiredCars.size(), 1u);
  EXPECT_EQ(City().RetiredCars[0].car, car);
  EXPECT_EQ(City().RetiredCars[0].handle, handle);
  EXPECT_EQ(City().counters.retiredTotal, 1u);
  EXPECT_EQ(Slot(5).car, nullptr) << "the slot is empty and can take a new car";
  EXPECT_EQ(Slot(5).handle, -1);
  EXPECT_EQ(Slot(5).releaseReason, city::kReleaseKept);
  EXPECT_EQ(CountPrefix(world.Log(),
                        "City traffic retired (parked, never reused) why=unfit for reuse "
                        "reason=driver-gone slot=5 model=130 status=2"),
            1u);
  // A live slot's car leaves the world once.
  CVehicle* live = PlaceCar(5, Near(50.0f));
  // Slot 5 was emptied by the retire, so PlaceCar can put a fresh, unparked car in it; retiring
  // that one removes it from the world once, and the retired list grows to two.
  city::RetireCityCar(5, Slot(5), Driver(5), "failed settle check");
  EXPECT_EQ(Removals(live), 1u);
  EXPECT_FALSE(world.city.InWorld(live));
  EXPECT_EQ(City().RetiredCars.size(), 2u);
}

// The slot's driver leaves the car (from the driver's seat or a passenger
// seat) and is hidden; a driver that already left is not touched.
TEST_F(CityHide, RetireUnlinksOnlyADriverStillInTheCar) {
  CVehicle* car = PlaceCar(0, Near(40.0f));
  CPed* ped = Driver(0).ped;
  // The driver PlaceCar seated is linked both ways; the retire clears the car's driver link and
  // the ped's vehicle link and in-car flag, then hides the ped.
  city::RetireCityCar(0, Slot(0), Driver(0), "released car out of reach");
  EXPECT_EQ(car->driver.get(), nullptr);
  EXPECT_EQ(ped->inVehicle, 0);
  EXPECT_EQ(ped->vehicle.get(), nullptr);
  EXPECT_TRUE(Driver(0).removed);
  EXPECT_FALSE(world.InWorld(ped));

  // A car with no driver in the driver's seat: the slot's driver entry rides in passenger seat 2
  // instead, and the retire must empty that seat and bring the passenger count back to zero.
  CVehicle* second = PlaceCar(1, Near(40.0f), false);
  CPed* rider = PlaceActor(city::kCityWalkerCount + 1, Near(40.0f));
  second->passengers[2].set(rider);
  second->passengerCount = 1;
  rider->vehicle.set(second);
  rider->inVehicle = 1;
  city::RetireCityCar(1, Slot(1), Driver(1), "released car out of reach");
  EXPECT_EQ(second->passengers[2].get(), nullptr);
  EXPECT_EQ(second->passengerCount, 0);
  EXPECT_TRUE(Driver(1).removed);

  // A driver that already walked off: both links are zeroed by raw value, so the retire must leave
  // the ped in the world with its entry unmarked and never removed.
  CVehicle* third = PlaceCar(2, Near(40.0f));
  CPed* walkedOff = Driver(2).ped;
  walkedOff->inVehicle = 0;
  walkedOff->vehicle.raw = 0;
  third->driver.raw = 0;
  city::RetireCityCar(2, Slot(2), Driver(2), "released car out of reach");
  EXPECT_EQ(Driver(2).ped, walkedOff) << "the driver entry keeps its ped";
  EXPECT_FALSE(Driver(2).removed);
  EXPECT_TRUE(world.InWorld(walkedOff));
  EXPECT_EQ(Removals(walkedOff), 0u);
}

// Only a readable fire object that burns this very car survives; without
// the stock vehicle layout neither the pointer nor the fire routine is
// touched.
TEST_F(CityHide, RetireClearsAForeignOrUnreadableFire) {
  // Made unreadable so that a fire pointer into this page cannot be followed.
  constexpr uintptr_t kUnreadablePage = 0xB70000;
  world.MakeUnreadable(kUnreadablePage);
  struct Case {
    const char* name;
    bool layoutKnown;
    int fire;  // 0 none, 1 own, 2 another car's, 3 unreadable
    bool kept;
    bool routine;
  };
  const Case cases[] = {
      {"own fire", true, 1, true, true},         {"another car's fire", true, 2, false, true},
      {"unreadable fire", true, 3, false, true}, {"no fire", true, 0, false, true},
      {"layout unknown", false, 3, true, false},
  };
  // A second car gives the "another car's fire" case a real fire object burning a different
  // vehicle.
  CVehicle* other = world.city.AddCar(131, Near(60.0f));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The verdict is set directly, so the retire uses it as given instead of checking game code.
    City().probes.vehicleHealthLayout = c.layoutKnown ? city::kProbeYes : city::kProbeNo;
    CVehicle* car = PlaceCar(0, Near(40.0f));
    uint32_t fire = 0;
    if (c.fire == 1) fire = game::AddrOf(world.city.AddFire(car));
    if (c.fire == 2) fire = game::AddrOf(world.city.AddFire(other));
    if (c.fire == 3) fire = static_cast<uint32_t>(kUnreadablePage + 0x10);
    car->fire.raw = fire;
    // Fire calls are counted before each retire, so each case checks only the call its own retire
    // made.
    const size_t calls = world.city.FireCalls().size();
    city::RetireCityCar(0, Slot(0), Driver(0), "damaged car out of reach");
    EXPECT_EQ(car->fire.raw, c.kept ? fire : 0u);
    ASSERT_EQ(world.city.FireCalls().size(), calls + (c.routine ? 1u : 0u));
    if (c.routine) {
      EXPECT_EQ(world.city.FireCalls().back().car, car);
      EXPECT_EQ(world.city.FireCalls().back().fire, c.kept ? fire : 0u) << "cleared before the routine runs";
    }
  }
}

// An empty slot means there is no car to park, so parked stays false and the driver entry is
// hidden in place.
TEST_F(CityHide, HidingTouchesOnlyValidActors) {
  EnsureActors();
  // An empty slot: only the driver entry is hidden.
  CPed* ped = PlaceActor(city::kCityWalkerCount + 3, Near(10.0f));
  city::HideCityCar(Slot(3), Driver(3));
  EXPECT_TRUE(Driver(3).removed);
  EXPECT_EQ(Slot(3).car, nullptr);
  EXPECT_FALSE(Slot(3).parked);
  EXPECT_EQ(ped->entity.flags52 & kEntityVisibleFlag, 0);
  EXPECT_EQ(ped->entity.flags51 & kEntityCollisionFlag, 0);
  EXPECT_EQ(Driver(3).ped, ped) << "the ped stays in the pool for reuse";

  // Already hidden, stale or empty entries are left alone.
  city::HideCityActor(Driver(3));
  CPed* stale = PlaceActor(0, Near(10.0f));
  // Reusing the pool slot makes the entry's handle stale, so the hide must skip it.
  world.ReuseSlot(stale);
  city::HideCityActor(Actor(0));
  EXPECT_FALSE(Actor(0).removed);
  // Entry 1 was never placed, so it is empty and is left alone.
  city::HideCityActor(Actor(1));
  EXPECT_FALSE(Actor(1).removed);
  EXPECT_EQ(removed.size(), 1u);
}

}  // namespace
