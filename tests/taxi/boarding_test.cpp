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
  // Only the id and tail vary; cases that write "QLTW2 1 0 B 1" instead have no routed part and so
  // no cab found.
  return "QLTW2 " + std::to_string(id) + " 2 0 0 0 0 10 0 E" + tail;
}

// One request played out: the world before the step, the step's frame, then
// frames of 100 ms with `during` before each; the request's result, its one
// outcome line (none while pending) and the objective set for it.
struct RequestCase {
  const char* name;
  std::function<void(TaxiWorld&)> before;
  std::string step;
  // The number of 100 ms frames after the step's frame; during runs before each of them.
  uint64_t frames;
  std::function<void(TaxiWorld&)> during;
  int32_t result;
  // nullptr means no outcome line is expected, as for a request that is still pending.
  const char* line;
};

void Play(const RequestCase& c, const std::string& prefix, int32_t objective, int32_t (*result)()) {
  SCOPED_TRACE(c.name);
  TaxiWorld world;
  if (c.before) c.before(world);
  world.WriteStep(c.step);
  // The step is read on this frame, at the world's start tick.
  world.Frame(100);
  for (uint64_t i = 0; i < c.frames; ++i) {
    if (c.during) c.during(world);
    world.Frame(100);
  }
  EXPECT_EQ(result(), c.result);
  std::vector<std::string> outcomes;
  // Request and ped-state trace lines are dropped, leaving only the outcome line.
  for (const std::string& line : world.LogLines(prefix))
    if (line.find("request") == std::string::npos && line.find("ped state") == std::string::npos)
      outcomes.push_back(line);
  EXPECT_EQ(outcomes, c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
  const std::vector<TaxiStreet::ObjectiveCall>& calls = world.street().objectiveCalls;
  // The objective setter is never called for a request that does not succeed.
  if (c.result != 1) {
    EXPECT_TRUE(calls.empty());
    return;
  }
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].ped, world.player());
  EXPECT_EQ(calls[0].objective, objective);
  EXPECT_EQ(calls[0].target, world.cab());
  // A boarding also clears the cab's three bytes; a leave leaves them alone.
  for (int32_t b = 0; b < 3 && objective == 17; ++b) EXPECT_EQ(TaxiStreet::CabByte(world.cab(), b), 0);
}

TEST(UpdateTaxiBoarding, Table) {
  const RequestCase cases[] = {
      {"11.9 m away, idle",
       [](TaxiWorld& w) {
         TaxiStreet::Place(w.player(), {0, -11.9f, 0});
       },
       RoutedStep(1, " B 1"), 0, nullptr, 1,
       "Taxi board: ENTER_CAR_AS_PASSENGER objective set for the local cab, objective now 17"},
      {"11.9 m away, standing",
       [](TaxiWorld& w) {
         // {8.4,-8.4} is about 11.88 m away, still inside the 12 m that separates the 11.9 and
         // 12.1 m cases, and ped state 0 counts like idle.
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
         // The frames run at 1000100, 1000200 and so on, so the player turns idle on the fifth
         // extra frame.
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
         // The cab is 30 m south of the route's start, so no cab is found and the request ends as
         // if there were no route.
         TaxiStreet::Place(w.cab(), {0, -30, 0});
       },
       RoutedStep(1, " B 1"), 41, nullptr, -1, "Taxi board: no passenger objective set, result -1"},
      // The cab the game deleted or swapped since it was found is no target.
      {"the cab's slot freed after it was found", nullptr, RoutedStep(1, ""), 42,
       [](TaxiWorld& w) {
         // Runs on the first extra frame: the cab found by the step is freed, then a boarding
         // request follows with no route.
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
           // A new vehicle fills the freed space; it is not the cab that was found, so the request
           // still ends with -4.
           w.street().AddVehicle(150, {0, 0, 0});
           w.WriteStep("QLTW2 2 0 B 1");
         }
       },
       -4, "Taxi board: no passenger objective set, result -4"},
  };
  // The result is read from the taxi state after the last frame.
  for (const RequestCase& c : cases) Play(c, "Taxi board: ", 17, [] { return taxi::Taxi().boardRequest.result; });
}

TEST(UpdateTaxiBoarding, ACabFoundMoreThanThreeSecondsBeforeWaitsThenWindowOver) {
  TaxiWorld world;
  world.WriteStep(RoutedStep(1, ""));
  // The cab is found on this frame, then the clock jumps 3.1 s before the boarding request
  // arrives.
  world.Frame(3100);
  world.WriteStep("QLTW2 2 0 B 1");
  for (int i = 0; i < 41; ++i) world.Frame(100);
  EXPECT_EQ(taxi::Taxi().boardRequest.result, 0);
  world.Frame(100);
  // The 42nd frame ends the request with -4, and no objective was ever set.
  EXPECT_EQ(taxi::Taxi().boardRequest.result, -4);
  EXPECT_TRUE(world.street().objectiveCalls.empty());
}

TEST(UpdateTaxiBoarding, ClearsTheCabBytesAndTracesThePedState) {
  TaxiWorld world;
  // The three bytes at 0x1CD in the cab are filled with 0x5A; CabByte reads them back after
  // boarding.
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
  // This frame runs at 1000300 and logs 50 -> 1 after PutOut; the next runs at 1015000, 15 s after
  // the request, and the change back to 50 is no longer traced.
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
  const RequestCase cases[] = {
      {"seated, the cab standing", [](TaxiWorld& w) { TaxiStreet::SeatIn(w.player(), w.cab()); }, RoutedStep(1, " L 1"),
       0, nullptr, 1, "Taxi leave: OBJECTIVE_LEAVE_CAR set for the local passenger"},
      {"the cab at 0.4 m/s",
       [](TaxiWorld& w) {
         TaxiStreet::SeatIn(w.player(), w.cab());
         // 0.008 per 1/50 s is 0.4 m/s, slow enough to leave at once; the 0.6 m/s case must wait.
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
         // The cab stops after 1 s, and the leave objective follows.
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
  // 16 is the objective expected for leaving, as 17 is for boarding.
  for (const RequestCase& c : cases) Play(c, "Taxi leave: ", 16, [] { return taxi::Taxi().leaveRequest.result; });
}

}  // namespace
