// The city cars' control step: taking over VC:MP's slot of the automobile
// vtable, which cars count as live city cars, where each step goes, and what
// a live car's step sets up around the game's stock ProcessControl.
#include "city/city_dispatch.h"
#include "city/lane_geometry.h"
#include "city/stock_reverse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "city/state.h"
#include "core/stage.h"
#include "game/addresses.h"
#include "game/call.h"
#include "platform/host/host_platform.h"
#include "platform/host/system_host.h"
#include "tests/support/doubles/city_control_game.h"
#include "tests/support/doubles/city_supervision_game.h"
#include "profiles/verified_build.h"
#include "tests/city/city_fixture.h"
#include "tests/support/city_world.h"
#include "tests/support/json/json_reader.h"

namespace {

using citytest::CityFixture;
using citytest::CountPrefix;
using sim::CityControlGame;

constexpr const char* kInstalledLine = "City local car control dispatch installed; other vehicles retain VCMP handler";

struct CityDispatch : CityFixture {
  CityControlGame control{world.game(), world.city};
  // The supervision after the stock step asks the world's line of sight.
  sim::CitySupervisionGame sight{world, world.city};

  void Install() {
    control.InstallVcmpHandler();
    city::InstallCityControlDispatch();
    ASSERT_TRUE(City().CityDispatchInstalled);
  }
  uint32_t HookAddress() { return game::CodeAddress(&city::CityProcessControlHook); }
  // A live city car in slot i, its driver seated.
  CVehicle* LiveCar(int i = 0, float dx = 30.0f) {
    CVehicle* car = PlaceCar(i, Near(dx));
    car->entity.vtable = static_cast<uint32_t>(game::En10(game::Sym::AutomobileVtable));
    return car;
  }
  void SetStatus(CVehicle* car, uint8_t status) {
    car->entity.typeAndStatus = static_cast<uint8_t>((car->entity.typeAndStatus & 7) | status << 3);
  }
  void NextPulse() { ++City().tick.processPulses; }
};

TEST_F(CityDispatch, InstallTakesTheSlotOnceAndKeepsVcmpsHandler) {
  const uintptr_t handler = control.InstallVcmpHandler();
  platform::host::ClearProtectCalls();
  const size_t flushes = platform::host::FlushCount();
  city::InstallCityControlDispatch();
  city::InstallCityControlDispatch();
  EXPECT_TRUE(City().CityDispatchInstalled);
  EXPECT_EQ(City().PreviousControlHandler, handler);
  EXPECT_EQ(control.SlotValue(), HookAddress());
  EXPECT_EQ(CountPrefix(world.Log(), kInstalledLine), 1u);
  // The slot was made writable, then its protection put back, and the code
  // flushed: one install, nothing on the second call.
  const auto& calls = platform::host::ProtectCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].address, CityControlGame::kProcessControlSlot);
  EXPECT_EQ(calls[0].newProtect, platform::kPageExecuteReadWrite);
  EXPECT_EQ(calls[1].newProtect, platform::kPageReadWrite);
  EXPECT_EQ(platform::host::FlushCount(), flushes + 1);
}

struct RefusalCase {
  const char* name;
  std::function<void(CityDispatch&)> spoil;
};
struct CityDispatchRefusal : CityDispatch, ::testing::WithParamInterface<RefusalCase> {};

// Every try fails the same way and leaves the slot, the log and the state as
// they were.
TEST_P(CityDispatchRefusal, LeavesEverythingAsItWas) {
  control.InstallVcmpHandler();
  GetParam().spoil(*this);
  const uint32_t slot = control.SlotValue();
  for (int k = 0; k < 3; ++k) city::InstallCityControlDispatch();
  platform::host::ClearProtectionFailures();
  EXPECT_FALSE(City().CityDispatchInstalled);
  EXPECT_EQ(City().PreviousControlHandler, 0u);
  EXPECT_EQ(control.SlotValue(), slot);
  EXPECT_TRUE(world.Log().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CityDispatchRefusal,
    ::testing::Values(
        RefusalCase{"FirstPrologueByte", [](CityDispatch& t) { t.world.game().Write(0x593030, {0xD8}); }},
        RefusalCase{"SeventhPrologueByte", [](CityDispatch& t) { t.world.game().Write(0x593036, {0x52}); }},
        RefusalCase{"LastPrologueByte", [](CityDispatch& t) { t.world.game().Write(0x59303B, {0xCC}); }},
        RefusalCase{"PrologueUnreadable",
                    [](CityDispatch& t) { t.world.game().SetRegion(0x593000, 0x1000, platform::kMemReserve, 0); }},
        RefusalCase{"NoVcmpModule", [](CityDispatch&) { platform::host::ForgetLoadedModule(L"vcmp-game.dll"); }},
        RefusalCase{"SlotIntoTheGame", [](CityDispatch& t) { t.world.game().WriteU32(0x69ADB0, 0x593030); }},
        RefusalCase{"HandlerPageNotExecutable",
                    [](CityDispatch& t) {
                      platform::host::SetRegion(t.control.HandlerAddress(), 0x1000, platform::kMemCommit,
                                                platform::kPageReadWrite, t.control.ModuleBase());
                    }},
        RefusalCase{"HandlerInAnotherAllocation",
                    [](CityDispatch& t) {
                      platform::host::SetRegion(t.control.HandlerAddress(), 0x1000, platform::kMemCommit,
                                                platform::kPageExecuteRead, t.control.HandlerAddress());
                    }},
        RefusalCase{"SlotRefusesTheProtectionChange",
                    [](CityDispatch&) { platform::host::FailProtectionAt(CityControlGame::kProcessControlSlot); }},
        RefusalCase{"NotRetail", [](CityDispatch&) { profiles::Verified().IsRetailExecutable = false; }}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(CityDispatch, TheTickInstallsOnlyWhileTheTrafficIsOn) {
  control.InstallVcmpHandler();
  City().ExperimentalLocalTraffic = 0;
  Frames(3);
  EXPECT_FALSE(City().CityDispatchInstalled);
  City().ExperimentalLocalTraffic = 1;
  Frame();
  EXPECT_TRUE(City().CityDispatchInstalled);
  EXPECT_EQ(control.SlotValue(), HookAddress());
}

struct LiveCase {
  const char* name;
  std::function<void(CityDispatch&, CVehicle*)> spoil;
};
struct CityDispatchLiveCar : CityDispatch, ::testing::WithParamInterface<LiveCase> {};

TEST_F(CityDispatch, ASeatedCityDriversCarIsLive) {
  CVehicle* car = LiveCar();
  EXPECT_TRUE(city::IsLiveCityCar(car));
  EXPECT_EQ(city::MatchLiveCityCar(car), 0);
  EXPECT_FALSE(city::IsLiveCityCar(nullptr));
  EXPECT_FALSE(city::IsLiveCityCar(world.city.AddCar(131, Near(40.0f))));
}

// Each condition of a live city car, broken on its own.
TEST_P(CityDispatchLiveCar, FailsWithOneConditionBroken) {
  CVehicle* car = LiveCar();
  ASSERT_TRUE(city::IsLiveCityCar(car));
  GetParam().spoil(*this, car);
  EXPECT_FALSE(city::IsLiveCityCar(car));
  EXPECT_EQ(city::MatchLiveCityCar(car), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CityDispatchLiveCar,
    ::testing::Values(
        LiveCase{"Passenger", [](CityDispatch&, CVehicle* car) { car->passengerCount = 1; }},
        LiveCase{"NoPedPool", [](CityDispatch& t, CVehicle*) { t.world.RemovePool(); }},
        LiveCase{"NoVehiclePool", [](CityDispatch& t, CVehicle*) { t.world.city.RemovePool(); }},
        LiveCase{"PlayersVehicle", [](CityDispatch& t, CVehicle* car) { t.world.player->vehicle.set(car); }},
        LiveCase{"PlayerAtTheWheel", [](CityDispatch& t, CVehicle* car) { car->driver.set(t.world.player); }},
        LiveCase{"SlotParked", [](CityDispatch& t, CVehicle*) { t.Slot(0).parked = true; }},
        LiveCase{"HandleStale", [](CityDispatch& t, CVehicle*) { t.Slot(0).handle += 1; }},
        LiveCase{"CarFreedFromThePool", [](CityDispatch& t, CVehicle* car) { t.world.city.FreeCar(car); }},
        LiveCase{"InNoSlot", [](CityDispatch& t, CVehicle*) { t.Slot(0).car = nullptr; }},
        LiveCase{"Released", [](CityDispatch& t, CVehicle*) { t.Slot(0).released = true; }},
        LiveCase{"DriverHidden", [](CityDispatch& t, CVehicle*) { t.Actor(25).removed = true; }},
        LiveCase{"DriverEntryEmpty", [](CityDispatch& t, CVehicle*) { t.Actor(25).ped = nullptr; }},
        LiveCase{"DriverHandleNegative", [](CityDispatch& t, CVehicle*) { t.Actor(25).handle = -1; }},
        LiveCase{"DriverFreedFromThePool", [](CityDispatch& t, CVehicle*) { t.world.FreeSlot(t.Actor(25).ped); }},
        LiveCase{"SomeoneElseAtTheWheel",
                 [](CityDispatch& t, CVehicle* car) { car->driver.set(t.PlaceActor(3, t.Near(5.0f))); }},
        LiveCase{"DriverNotInAVehicle", [](CityDispatch& t, CVehicle*) { t.Actor(25).ped->inVehicle = 0; }},
        LiveCase{"DriverInAnotherCar",
                 [](CityDispatch& t, CVehicle*) {
                   t.Actor(25).ped->vehicle.set(t.world.city.AddCar(131, t.Near(50.0f)));
                 }}),
    [](const ::testing::TestParamInfo<LiveCase>& info) { return std::string(info.param.name); });

// A live city car goes to the game's stock ProcessControl, with the stage
// text naming it for the crash log while the game's code runs; any other
// car goes to VC:MP's handler, which calls the stock code itself.
TEST_F(CityDispatch, StepsGoToTheStockCodeOrToVcmp) {
  Install();
  CVehicle* city = LiveCar();
  CVehicle* other = world.city.AddCar(131, Near(40.0f));
  std::vector<std::string> stages;
  control.onStockControl = [&](CVehicle*) { stages.push_back(core::LastPluginStage.load()); };
  const core::StageScope outer("outer test stage", 7);
  platform::host::SetTickMs(5000000);
  control.ControlStep(city);
  EXPECT_STREQ(core::LastPluginStage.load(), "outer test stage");
  EXPECT_EQ(core::ThreadStage().model, 7);
  control.ControlStep(other);
  EXPECT_EQ(control.handlerCalls, (std::vector<const CVehicle*>{other}));
  EXPECT_EQ(control.stockCalls, (std::vector<const CVehicle*>{city, other}));
  EXPECT_EQ(stages, (std::vector<std::string>{"city native car control", "outer test stage"}));
  const city::CityCounters& c = City().counters;
  EXPECT_EQ(c.controlWrapperCalls, 2u);
  EXPECT_EQ(c.nativeControlCalls, 1u);
  EXPECT_EQ(c.networkControlCalls, 1u);
  EXPECT_EQ(c.nativeControlEnteredMs, 5000000u);
  EXPECT_EQ(c.nativeControlReturnedMs, 5000000u);
}

TEST_F(CityDispatch, FirstStockCallIsLoggedOnce) {
  Install();
  CVehicle* car = LiveCar(0);
  car->entity.modelIndex = 137;
  for (int k = 0; k < 3; ++k) {
    NextPulse();
    control.ControlStep(car);
  }
  const std::vector<std::string> log = world.Log();
  EXPECT_EQ(CountPrefix(log, "City original ProcessControl first entry model=137"), 1u);
  EXPECT_EQ(CountPrefix(log, "City original ProcessControl first return"), 1u);
}

// A car that stops being a live city car is VC:MP's from its next step on,
// and the offsets its slot still held are dropped.
TEST_F(CityDispatch, AReleasedCarGoesToVcmpAndLosesItsOffsets) {
  Install();
  CVehicle* car = LiveCar(2);
  Slot(2).released = true;
  Slot(2).yieldOffset = 1.5f;
  Slot(2).targetOffset = -2.0f;
  control.ControlStep(car);
  EXPECT_EQ(control.handlerCalls, (std::vector<const CVehicle*>{car}));
  EXPECT_EQ(Slot(2).yieldOffset, 0.0f);
  EXPECT_EQ(Slot(2).targetOffset, 0.0f);
  EXPECT_EQ(City().counters.nativeControlCalls, 0u);
}

// Without a previous handler (a stand-in that never installed) a non-city
// car's step does nothing rather than call through an empty slot.
TEST_F(CityDispatch, NoPreviousHandlerNoCall) {
  CVehicle* other = world.city.AddCar(131, Near(40.0f));
  city::CityProcessControlHook(other);
  EXPECT_TRUE(control.stockCalls.empty());
  EXPECT_EQ(City().counters.controlWrapperCalls, 1u);
  EXPECT_EQ(City().counters.networkControlCalls, 0u);
}

// A parked slot that still names the car (the spawner reused it elsewhere)
// must not take the live slot's pulse count.
TEST_F(CityDispatch, TheMatchedSlotTakesThePulse) {
  Install();
  CVehicle* car = LiveCar(1);
  Slot(0).car = car;
  Slot(0).handle = Slot(1).handle;
  Slot(0).parked = true;
  EXPECT_EQ(city::MatchLiveCityCar(car), 1);
  NextPulse();
  control.ControlStep(car);
  EXPECT_EQ(Slot(1).controlCallsInPulse, 1u);
  EXPECT_EQ(Slot(1).controlPulse, City().tick.processPulses);
  EXPECT_EQ(Slot(0).controlCallsInPulse, 0u);
  EXPECT_EQ(control.stockCalls.size(), 1u);
}

TEST_F(CityDispatch, ThirdStepInOneFrameIsLoggedOncePerFrameAtMostFiveTimes) {
  Install();
  CVehicle* car = LiveCar();
  car->entity.modelIndex = 150;
  NextPulse();
  for (int k = 0; k < 4; ++k) control.ControlStep(car);
  EXPECT_EQ(City().counters.doubleControl, 1u);
  EXPECT_EQ(CountPrefix(world.Log(), "City car ProcessControl ran 3+ times in one game tick model=150"), 1u);
  NextPulse();
  for (int k = 0; k < 2; ++k) control.ControlStep(car);
  EXPECT_EQ(City().counters.doubleControl, 1u);
  for (int frame = 0; frame < 7; ++frame) {
    NextPulse();
    for (int k = 0; k < 3; ++k) control.ControlStep(car);
  }
  EXPECT_EQ(City().counters.doubleControl, 8u);
  EXPECT_EQ(CountPrefix(world.Log(), "City car ProcessControl ran 3+ times"), 5u);
}

TEST_F(CityDispatch, SeedWordGetsItsLowBitOnlyWhenTheLowThreeAreClear) {
  Install();
  CVehicle* car = LiveCar();
  const struct {
    uint16_t before, after;
  } cases[] = {{0x0008, 0x0009}, {0x0009, 0x0009}, {0x000A, 0x000A}, {0x0000, 0x0001}, {0xFFF8, 0xFFF9}};
  for (const auto& c : cases) {
    car->entity.randomSeed = c.before;
    control.ControlStep(car);
    EXPECT_EQ(car->entity.randomSeed, c.after) << "seed " << c.before;
  }
}

TEST_F(CityDispatch, SetUpMovesTheAntiReverseTimerAndKeepsAGuardedReverse) {
  Install();
  CVehicle* car = LiveCar();
  world.city.SetTimerMs(123456);
  // The stock AI sees the car was never stuck.
  control.ControlStep(car);
  EXPECT_EQ(car->antiReverseTimer, 123456u);
  // A guarded reverse in physics holds the reverse 300 ms past the step.
  Slot(0).guard.reverseState = 1;
  SetStatus(car, kEntityStatusPhysics);
  std::vector<int> actions;
  control.onStockControl = [&](CVehicle* c) { actions.push_back(c->tempAction); };
  control.ControlStep(car);
  // What the stock step saw: the supervision after it may end the reverse.
  ASSERT_FALSE(actions.empty());
  EXPECT_EQ(actions.back(), 2);
  EXPECT_EQ(car->tempActionEnd, 123756u);
  // On its rails the car gets no temporary action.
  car->tempAction = 0;
  car->tempActionEnd = 0;
  SetStatus(car, kEntityStatusSimple);
  control.ControlStep(car);
  EXPECT_EQ(car->tempAction, 0);
  EXPECT_EQ(car->tempActionEnd, 0u);
  EXPECT_EQ(actions, (std::vector<int>{2, 0}));
  EXPECT_EQ(City().counters.reverseCancels, 0u);
}

TEST_F(CityDispatch, StockReverseIsCancelledBeforeTheStep) {
  Install();
  CVehicle* car = LiveCar(4);
  car->entity.modelIndex = 140;
  world.city.SetTimerMs(50000);
  struct Case {
    int8_t style;
    uint64_t weaveUntil;
    int8_t styleAfter;
  } cases[] = {{2, 50000, 0}, {2, 50001, 2}, {1, 0, 1}};
  for (const Case& c : cases) {
    car->tempAction = 2;
    car->drivingStyle = c.style;
    Slot(4).weaveUntil = c.weaveUntil;
    int8_t seen = -1;
    control.onStockControl = [&](CVehicle* v) { seen = v->tempAction; };
    control.ControlStep(car);
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(car->drivingStyle, c.styleAfter);
  }
  EXPECT_EQ(City().counters.reverseCancels, 3u);
  EXPECT_EQ(City().counters.cityReversing, 3u);
  EXPECT_EQ(City().logCounts.carEvents, 3u);
  EXPECT_EQ(CountPrefix(world.Log(), "City car reverse cancelled (stock TEMPACT_REVERSE, before control) slot=4 "
                                     "model=140 status=2 speed=0.000000 lastHit=none"),
            3u);
}

TEST_F(CityDispatch, ReverseCancelLinesShareTheCarEventCap) {
  CVehicle* car = LiveCar();
  car->moveSpeed = {0.1f, 0.0f, 0.0f};
  City().logCounts.carEvents = 59;
  for (int k = 0; k < 3; ++k) {
    car->tempAction = 2;
    city::CancelStockReverse(0, Slot(0), car, "after control");
    EXPECT_EQ(car->tempAction, 0);
  }
  EXPECT_EQ(City().logCounts.carEvents, 60u);
  EXPECT_EQ(City().counters.reverseCancels, 3u);
  const std::vector<std::string> log = world.Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0],
            "City car reverse cancelled (stock TEMPACT_REVERSE, after control) slot=0 model=130 status=2 "
            "speed=5.000000 lastHit=none");
}

TEST(CityPlanarSpeed, MetresPerSecondOrZero) {
  CVehicle car{};
  car.moveSpeed = {0.06f, 0.08f, 5.0f};
  EXPECT_FLOAT_EQ(city::PlanarSpeedMs(&car), 5.0f);
  car.moveSpeed = {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f};
  EXPECT_EQ(city::PlanarSpeedMs(&car), 0.0f);
  car.moveSpeed = {std::numeric_limits<float>::infinity(), 0.0f, 0.0f};
  EXPECT_EQ(city::PlanarSpeedMs(&car), 0.0f);
}


// The simulator's street under VC:MP: the city takes the slot over on its
// first tick, and the cars that are not the city's (VC:MP's players' three,
// the parked car and the cab) go on through VC:MP's handler every frame.
TEST(CityDispatchSimulation, VcmpStreetPassesItsCarsOn) {
  constexpr int kFrames = 75;
  const cityworld::CityRun run = cityworld::RunCityScene(kFrames, 30, true);
  ASSERT_TRUE(run.ok) << run.errors;
  const std::string& folder = run.folder;
  const std::string log = testing_support::ReadText(folder + "Quorlatine.log");
  EXPECT_NE(log.find(kInstalledLine), std::string::npos) << log;
  EXPECT_NE(log.find("City near-ped layout list=1388/1388/1388 count=1428/1428 ready"), std::string::npos);
  const testing_support::Json j =
      testing_support::Json::parse(testing_support::ReadText(folder + "QuorlatineCity.json"));
  ASSERT_FALSE(j.is_discarded());
  EXPECT_EQ(j["native_control_dispatch"], true);
  // Those five cars every frame for most of the run; the city's own cars,
  // spawned once the slot is taken over, go to the stock step instead.
  EXPECT_GT(j["network_control_calls"].get<uint32_t>(), 5u * 50u);
  EXPECT_GT(j["native_control_calls"].get<uint32_t>(), 0u);
  EXPECT_EQ(j["network_control_calls"].get<uint32_t>() + j["native_control_calls"].get<uint32_t>(),
            j["control_wrapper_calls"].get<uint32_t>());
  // The game's trace names each car the handlers step: VC:MP's handler
  // steps each of the five in every frame, the stock step the city's cars.
  const std::vector<std::string> others = {"cab", "parkedCar", "vcmpCar1", "vcmpCar2", "vcmpCar3"};
  std::vector<std::vector<std::string>> stepped(kFrames);
  size_t cityCarSteps = 0;
  const std::string handler = " VC:MP vehicle control this=", stock = " CAutomobile::ProcessControl this=cityCar";
  for (const std::string& line : testing_support::Lines(testing_support::ReadText(folder + "scenario.trace"))) {
    if (line.find(stock) != std::string::npos) ++cityCarSteps;
    const size_t at = line.find(handler);
    if (at == std::string::npos) continue;
    const int frame = std::stoi(line.substr(0, at));
    ASSERT_TRUE(frame >= 0 && frame < kFrames) << line;
    stepped[static_cast<size_t>(frame)].push_back(line.substr(at + handler.size()));
  }
  EXPECT_GT(cityCarSteps, 0u);
  for (int frame = 0; frame < kFrames; ++frame) {
    std::vector<std::string>& cars = stepped[static_cast<size_t>(frame)];
    std::sort(cars.begin(), cars.end());
    EXPECT_TRUE(std::includes(cars.begin(), cars.end(), others.begin(), others.end())) << "frame " << frame;
  }
}

}  // namespace
