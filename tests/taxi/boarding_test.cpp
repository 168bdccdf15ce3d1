// Boarding and leaving on the taxi street: the requests come with steps,
// the game's objective setter (a fake that seats the player for 17 and puts
// them out for 16) is called at most once per request.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "taxi/state.h"
#include "tests/support/taxi_world.h"

namespace {

using sim::TaxiStreet;
using taxiworld::TaxiWorld;

// A routed step that finds the cab at the origin.
std::string RoutedStep(uint64_t id, const std::string& tail) {
  return "QLTW2 " + std::to_string(id) + " 2 0 0 0 0 10 0 E" + tail;
}

TEST(UpdateTaxiBoarding, Table) {
  struct Case {
    const char* name;
    std::function<void(TaxiWorld&)> before;  // before the step
    std::string step;
    uint64_t frames;                         // of 100 ms after the step's frame
    std::function<void(TaxiWorld&)> during;  // before each later frame
    int32_t result;
    const char* line;
  } cases[] = {
      {"11.9 m away, idle",
       [](TaxiWorld& w) {
         TaxiStreet::Place(w.player(), {0, -11.9f, 0});
       },
       RoutedStep(1, " B 1"), 0, nullptr, 1,
       "Taxi board: ENTER_CAR_AS_PASSENGER objective set for the local cab, objective now 17"},
      {"11.9 m away, standing",
       [](TaxiWorld& w) {
         TaxiStreet::Place(w.player(), {8.4f, -8.4f, 0});
         TaxiStreet::SetPedState(w.player(), 0);
       },
       RoutedStep(1, " B 1"), 0, nullptr, 1,
       "Taxi board: ENTER_CAR_AS_PASSENGER objective set for the local cab, objective now 17"},
      {"12.1 m away",
       [](TaxiWorld& w) {
         TaxiStreet::Place(w.player(), {0, -12.1f, 0});
       },
       RoutedStep(1, " B 1"), 0, nullptr, -3, "Taxi board: player too far from the cab"},
      {"busy, then idle", [](TaxiWorld& w) { TaxiStreet::SetPedState(w.player(), 12); }, RoutedStep(1, " B 1"), 10,
       [](TaxiWorld& w) {
         if (w.Now() >= 1000500) TaxiStreet::SetPedState(w.player(), 1);
       },
       1, "Taxi board: ENTER_CAR_AS_PASSENGER objective set for the local cab, objective now 17"},
      {"busy throughout", [](TaxiWorld& w) { TaxiStreet::SetPedState(w.player(), 12); }, RoutedStep(1, " B 1"), 41,
       nullptr, -4, "Taxi board: no passenger objective set, result -4"},
      {"already in a vehicle",
       [](TaxiWorld& w) {
         TaxiStreet::SeatIn(w.player(), w.street().AddVehicle(150, {0, -8, 0}));
       },
       RoutedStep(1, " B 1"), 0, nullptr, -2, "Taxi board: player not on foot or not alive"},
      {"dead", [](TaxiWorld& w) { TaxiStreet::SetPedState(w.player(), 55); }, RoutedStep(1, " B 1"), 0, nullptr, -2,
       "Taxi board: player not on foot or not alive"},
      {"no player", [](TaxiWorld& w) { w.street().RemovePlayer(); }, RoutedStep(1, " B 1"), 0, nullptr, -2,
       "Taxi board: player not on foot or not alive"},
      {"no routed step before it", nullptr, "QLTW2 1 0 B 1", 40, nullptr, 0, nullptr},
      {"no routed step: the window closes", nullptr, "QLTW2 1 0 B 1", 41, nullptr, -1,
       "Taxi board: no passenger objective set, result -1"},
      {"no cab near the route",
       [](TaxiWorld& w) {
         TaxiStreet::Place(w.cab(), {0, -30, 0});
       },
       RoutedStep(1, " B 1"), 41, nullptr, -1, "Taxi board: no passenger objective set, result -1"},
      // The cab the game deleted or swapped since it was found is no target.
      {"the cab's slot freed after it was found", nullptr, RoutedStep(1, ""), 42,
       [](TaxiWorld& w) {
         if (w.Now() == 1000100) {
           w.street().FreeVehicle(w.cab());
           w.WriteStep("QLTW2 2 0 B 1");
         }
       },
       -4, "Taxi board: no passenger objective set, result -4"},
      {"the cab's slot taken by another model", nullptr, RoutedStep(1, ""), 42,
       [](TaxiWorld& w) {
         if (w.Now() == 1000100) {
           w.street().FreeVehicle(w.cab());
           w.street().AddVehicle(150, {0, 0, 0});
           w.WriteStep("QLTW2 2 0 B 1");
         }
       },
       -4, "Taxi board: no passenger objective set, result -4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TaxiWorld world;
    if (c.before) c.before(world);
    world.WriteStep(c.step);
    world.Frame(100);
    for (uint64_t i = 0; i < c.frames; ++i) {
      if (c.during) c.during(world);
      world.Frame(100);
    }
    EXPECT_EQ(taxi::Taxi().boardRequest.result, c.result);
    const std::vector<std::string> outcomes = [&] {
      std::vector<std::string> out;
      for (const std::string& line : world.LogLines("Taxi board: "))
        if (line.find("request") == std::string::npos && line.find("ped state") == std::string::npos)
          out.push_back(line);
      return out;
    }();
    if (c.line)
      EXPECT_EQ(outcomes, std::vector<std::string>{c.line});
    else
      EXPECT_TRUE(outcomes.empty());
    const std::vector<TaxiStreet::ObjectiveCall>& calls = world.street().objectiveCalls;
    if (c.result == 1) {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].ped, world.player());
      EXPECT_EQ(calls[0].objective, 17);
      EXPECT_EQ(calls[0].target, world.cab());
      for (int32_t b = 0; b < 3; ++b) EXPECT_EQ(TaxiStreet::CabByte(world.cab(), b), 0);
    } else {
      EXPECT_TRUE(calls.empty());
    }
  }
}

TEST(UpdateTaxiBoarding, ACabFoundMoreThanThreeSecondsBeforeWaitsThenWindowOver) {
  TaxiWorld world;
  world.WriteStep(RoutedStep(1, ""));
  world.Frame(3100);
  world.WriteStep("QLTW2 2 0 B 1");
  for (int i = 0; i < 41; ++i) world.Frame(100);
  EXPECT_EQ(taxi::Taxi().boardRequest.result, 0);
  world.Frame(100);
  EXPECT_EQ(taxi::Taxi().boardRequest.result, -4);
  EXPECT_TRUE(world.street().objectiveCalls.empty());
}

TEST(UpdateTaxiBoarding, ClearsTheCabBytesAndTracesThePedState) {
  TaxiWorld world;
  for (uint32_t b = 0; b < 3; ++b) reinterpret_cast<uint8_t*>(world.cab())[0x1CD + b] = 0x5A;
  world.WriteStep(RoutedStep(1, " B 1"));
  world.Frame(100);
  world.Frame(100);
  // A new id is a new request; the result of the last one stays until then.
  world.WriteStep(RoutedStep(2, " B 1"));
  world.Frame(100);
  EXPECT_EQ(taxi::Taxi().boardRequest.result, 1);
  for (int32_t b = 0; b < 3; ++b) EXPECT_EQ(TaxiStreet::CabByte(world.cab(), b), 0);
  EXPECT_EQ(world.LogLines("Taxi board: "),
            (std::vector<std::string>{
                "Taxi board: request 1",
                "Taxi board: ped state -99 -> 1 objective=0 inVehicle=0",
                "Taxi board: ENTER_CAR_AS_PASSENGER objective set for the local cab, objective now 17",
                "Taxi board: ped state 1 -> 50 objective=17 inVehicle=1",
            }));
  // The trace goes on after the result, until 15 s after the request.
  TaxiStreet::PutOut(world.player(), 1);
  world.Frame(14700);
  EXPECT_EQ(world.Now(), 1015000u);
  TaxiStreet::SetPedState(world.player(), 50);
  world.Frame(100);
  EXPECT_EQ(world.LogLines("Taxi board: ped state"),
            (std::vector<std::string>{"Taxi board: ped state -99 -> 1 objective=0 inVehicle=0",
                                      "Taxi board: ped state 1 -> 50 objective=17 inVehicle=1",
                                      "Taxi board: ped state 50 -> 1 objective=17 inVehicle=0"}));
}

TEST(UpdateTaxiLeaving, Table) {
  struct Case {
    const char* name;
    std::function<void(TaxiWorld&)> before;
    std::string step;
    uint64_t frames;
    std::function<void(TaxiWorld&)> during;
    int32_t result;
    const char* line;
  } cases[] = {
      {"seated, the cab standing", [](TaxiWorld& w) { TaxiStreet::SeatIn(w.player(), w.cab()); }, RoutedStep(1, " L 1"),
       0, nullptr, 1, "Taxi leave: OBJECTIVE_LEAVE_CAR set for the local passenger"},
      {"the cab at 0.4 m/s",
       [](TaxiWorld& w) {
         TaxiStreet::SeatIn(w.player(), w.cab());
         TaxiStreet::SetMoveSpeed(w.cab(), {0, 0.008f});
       },
       RoutedStep(1, " L 1"), 0, nullptr, 1, "Taxi leave: OBJECTIVE_LEAVE_CAR set for the local passenger"},
      {"the cab at 0.6 m/s, then stopping",
       [](TaxiWorld& w) {
         TaxiStreet::SeatIn(w.player(), w.cab());
         TaxiStreet::SetMoveSpeed(w.cab(), {0, 0.012f});
       },
       RoutedStep(1, " L 1"), 20,
       [](TaxiWorld& w) {
         if (w.Now() >= 1001000) TaxiStreet::SetMoveSpeed(w.cab(), {0, 0});
       },
       1, "Taxi leave: OBJECTIVE_LEAVE_CAR set for the local passenger"},
      {"the cab rolling throughout",
       [](TaxiWorld& w) {
         TaxiStreet::SeatIn(w.player(), w.cab());
         TaxiStreet::SetMoveSpeed(w.cab(), {0.012f, 0});
       },
       RoutedStep(1, " L 1"), 51, nullptr, -4, "Taxi leave: timed out (cab not stopped / ped busy)"},
      {"seated, not yet in the driving state", [](TaxiWorld& w) { TaxiStreet::SeatIn(w.player(), w.cab(), 53); },
       RoutedStep(1, " L 1"), 50, nullptr, 0, nullptr},
      {"still getting in, then seated", [](TaxiWorld& w) { TaxiStreet::SetPedState(w.player(), 58); },
       RoutedStep(1, " L 1"), 20,
       [](TaxiWorld& w) {
         if (w.Now() == 1001000) TaxiStreet::SeatIn(w.player(), w.cab());
       },
       1, "Taxi leave: OBJECTIVE_LEAVE_CAR set for the local passenger"},
      {"still getting in throughout", [](TaxiWorld& w) { TaxiStreet::SetPedState(w.player(), 58); },
       RoutedStep(1, " L 1"), 51, nullptr, -4, "Taxi leave: timed out (cab not stopped / ped busy)"},
      {"on foot", nullptr, RoutedStep(1, " L 1"), 0, nullptr, -2, "Taxi leave: player not in the cab"},
      {"in another car",
       [](TaxiWorld& w) {
         TaxiStreet::SeatIn(w.player(), w.street().AddVehicle(150, {30, 0, 0}));
       },
       RoutedStep(1, " L 1"), 0, nullptr, -2, "Taxi leave: player not in the cab"},
      {"no cab was ever found", [](TaxiWorld& w) { TaxiStreet::SeatIn(w.player(), w.cab()); }, "QLTW2 1 0 L 1", 0,
       nullptr, -2, "Taxi leave: player not in the cab"},
      {"no player", [](TaxiWorld& w) { w.street().RemovePlayer(); }, RoutedStep(1, " L 1"), 0, nullptr, -2,
       "Taxi leave: player not in the cab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TaxiWorld world;
    if (c.before) c.before(world);
    world.WriteStep(c.step);
    world.Frame(100);
    for (uint64_t i = 0; i < c.frames; ++i) {
      if (c.during) c.during(world);
      world.Frame(100);
    }
    EXPECT_EQ(taxi::Taxi().leaveRequest.result, c.result);
    std::vector<std::string> outcomes;
    for (const std::string& line : world.LogLines("Taxi leave: "))
      if (line.find("request") == std::string::npos) outcomes.push_back(line);
    if (c.line)
      EXPECT_EQ(outcomes, std::vector<std::string>{c.line});
    else
      EXPECT_TRUE(outcomes.empty());
    const std::vector<TaxiStreet::ObjectiveCall>& calls = world.street().objectiveCalls;
    if (c.result == 1) {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].objective, 16);
      EXPECT_EQ(calls[0].target, world.cab());
    } else {
      EXPECT_TRUE(calls.empty());
    }
  }
}

}  // namespace
