// The city's street under VC:MP as the simulator plays it once: the lines
// and counters a player finds after a minute of city traffic round the
// parked car and the clipped car that backs off. The parked car stands at
// the start of the next street east and the car coming the other way clips
// the first city car to close in behind it (the city piece's parked-ahead
// and early-clip); no cab comes (no-cab), whose car would make way for it in
// the other lane and so never meet the parked car (the cab's scene is
// city_cab_yield_waiting_vcmp_10en, asserted with the rare paths). The player stands on the far
// pavement west of his start looking west, away from the parked car, while
// the clipped car sorts itself out, then turns east. The simulator runs on
// game time, so each run repeats the last.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/city_world.h"
#include "tests/support/json/json_reader.h"
#include "tests/support/plugin_state.h"

namespace {

// Enough game time for the first car at the parked one to be clipped, back
// off and pass it, and, once the player has turned (kTurn), for the city to
// fill all its car slots.
constexpr int kFrames = 2250;
constexpr int kTurn = 1050;

struct CityScene : testing::Test {
  static void SetUpTestSuite() {
    // A step west at the start and one east at kTurn: he turns the way he
    // steps.
    const cityworld::CityRun run = cityworld::RunCityScene(
        kFrames, 30, true, "early-clip parked-ahead no-cab",
        "at 0 player 501 -118 10\nat 1 player 500 -118 10\nat " + std::to_string(kTurn) + " player 501 -118 10\n");
    ASSERT_TRUE(run.ok) << run.errors;
    const std::string& folder = run.folder;
    log_ = new std::string(testing_support::ReadText(folder + "Quorlatine.log"));
    status_ = new testing_support::Json(
        testing_support::Json::parse(testing_support::ReadText(folder + "QuorlatineCity.json")));
  }
  static void TearDownTestSuite() {
    delete log_;
    delete status_;
    log_ = nullptr;
    status_ = nullptr;
  }

  static size_t Count(const std::string& text) {
    size_t n = 0;
    for (size_t at = log_->find(text); at != std::string::npos; at = log_->find(text, at + 1)) ++n;
    return n;
  }
  static uint32_t Counter(const char* name) { return (*status_)[name].get<uint32_t>(); }

  static std::string* log_;
  static testing_support::Json* status_;
};

std::string* CityScene::log_ = nullptr;
testing_support::Json* CityScene::status_ = nullptr;

TEST_F(CityScene, CarsStandOnTheirWheelsAndKeepTheirDrivers) {
  ASSERT_FALSE(status_->is_discarded());
  EXPECT_EQ(Counter("cars"), 12u);
  EXPECT_GT(Count(" wheels=4 "), 0u);
  EXPECT_EQ(Count(" wheels=0 "), 0u);
  EXPECT_EQ(Counter("settle_rollbacks"), 0u);
  // The game carries a driver with its car: the seat check finds nothing to
  // mend.
  EXPECT_EQ(Count("City driver was off its seat by "), 0u);
  EXPECT_EQ(Counter("driver_offset_logs"), 0u);
}

TEST_F(CityScene, ClippedCarBacksOffThenPassesTheParkedCar) {
  // The first car to come up behind the parked car is clipped on its way.
  EXPECT_GE(Count("City car waits behind a parked vehicle slot="), 1u);
  EXPECT_NE(log_->find(" obstacle=130 gap="), std::string::npos);
  EXPECT_EQ(Count("City car contact slot="), 1u);
  EXPECT_NE(log_->find(" other=vehicle:136 health=940.000000 "), std::string::npos);
  EXPECT_EQ(Count("City car left the rails (physics) slot="), 1u);
  EXPECT_EQ(Counter("city_car_contacts"), 1u);
  EXPECT_EQ(Count("City car pass ended (physics) slot="), 1u);
  // Held behind the parked car 3 s with nothing behind it, it backs off and
  // stops after its distance.
  EXPECT_GE(Count("City car reverse start (blocked 3 s by parked vehicle model=130 gap="), 1u);
  EXPECT_NE(log_->find(", clear behind) slot="), std::string::npos);
  EXPECT_NE(log_->find(" spell#1"), std::string::npos);
  EXPECT_GE(Count("City car reverse stop (distance) after "), 1u);
  EXPECT_EQ(Count("City car reverse refused"), 0u);
  EXPECT_EQ(Count("City car reverse abort"), 0u);
  EXPECT_GE(Counter("guarded_reverses"), 1u);
  EXPECT_EQ(Counter("guarded_reverse_stops"), Counter("guarded_reverses"));
  // Alone once the other car has gone, it goes back on its rails, waits
  // behind the parked car again and pulls out past it.
  EXPECT_GE(Count("City car back on the rails slot="), 1u);
  EXPECT_GE(Count("City car passes a parked vehicle slot="), 1u);
  // It stands in its lane's middle, where the parked car stands too.
  EXPECT_NE(log_->find(" offset=2.600000 obstacleLateral=0.000000"), std::string::npos);
  EXPECT_GE(Count("City car pass ended (passed) slot="), 1u);
  EXPECT_GE(Counter("obstacle_waits"), 2u);
  EXPECT_GE(Counter("obstacle_passes"), 1u);
  EXPECT_GT(Counter("follow_holds"), 0u);
}

TEST_F(CityScene, EachCarTellsHowItYields) {
  EXPECT_EQ(Counter("cabs_seen_max"), 0u);
  EXPECT_EQ(Count("City yield:"), 0u);
  // Each car tells how it yields and by how much, yielding or not.
  ASSERT_EQ((*status_)["vehicles"].size(), 12u);
  for (const auto& car : (*status_)["vehicles"]) {
    EXPECT_TRUE(car.contains("yield"));
    EXPECT_TRUE(car.contains("yield_offset"));
  }
}

}  // namespace
