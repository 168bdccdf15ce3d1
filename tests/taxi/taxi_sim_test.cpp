// The taxi street in the simulator, played as scenarios of the shared taxi
// piece: a controller's step file next to the plug-in gets its answer, and
// "B" boards the player.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "sim/plugin_sim.h"
#include "tests/support/plugin_state.h"
#include "tests/support/simulator_run.h"
#include "tests/taxi/taxi_scenario.h"

extern char** environ;

namespace {

using taxitest::WriteTaxiScenario;
using testing_support::FreshFolder;
using testing_support::HasLine;
using testing_support::HasLineStarting;
using testing_support::Lines;
using testing_support::ReadText;

std::vector<std::string> RunSim(const std::string& folder, const std::string& arguments) {
  testing_support::SimulatorRun run = testing_support::RunSimulator(folder, arguments);
  EXPECT_TRUE(run.ok) << run.errors;
  return std::move(run.log);
}

// A ride of the bridge tool beside a real-time simulator run: what each of
// them said.
struct BridgeRide {
  std::vector<std::string> log;   // the plug-in's, without the ticks
  std::vector<std::string> said;  // the tool's output
  bool simOk = false;
  std::string simErrors;
  int toolExit = -1;
};

// Runs the bridge tool with `toolArguments` beside the simulator playing
// `scenario` in real time with `simArguments`. Neither runs against a clock:
// the tool ends when its ride is over (or at its own bound of minutes), and
// the simulator, whose frame count is only a bound, ends at the frame after
// the tool did. With a session the tool's token goes to the simulator.
BridgeRide RideWithTheBridgeTool(const std::string& folder, const std::string& scenario,
                                 const std::string& toolArguments, const std::string& simArguments, bool session) {
  BridgeRide ride;
  const char* bin = std::getenv("QL_BIN_DIR");
  const std::string tool = std::string(bin ? bin : QL_BINARY_DIR "/bin") + "/quorlatine-taxi-bridge";
  const std::string out = folder + "bridge.out", stop = folder + "stop";
  const std::string shell = "exec " + tool + " " + toolArguments + " >" + out + " 2>&1";
  const char* argv[] = {"/bin/sh", "-c", shell.c_str(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    ADD_FAILURE() << "cannot start " << tool;
    return ride;
  }
  int status = 0;
  bool ended = false;
  auto toolEnded = [&] { return ended || (ended = waitpid(pid, &status, WNOHANG) == pid); };
  auto endTool = [&] {
    if (toolEnded()) return;
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    ended = true;
  };
  std::string token;
  // The tool says its token first thing; the minute is only the bound of a
  // tool that never gets going.
  for (int i = 0; session && token.empty() && i < 6000 && !toolEnded(); ++i) {
    for (const std::string& line : Lines(ReadText(out)))
      if (line.rfind("token: ", 0) == 0) token = line.substr(7);
    if (token.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (session && token.empty()) {
    endTool();
    ADD_FAILURE() << "no token: " << ReadText(out);
    return ride;
  }
  std::atomic<bool> simEnded{false};
  testing_support::SimulatorRun run;
  std::thread sim([&] {
    run = testing_support::RunSimulator(folder, "--scenario " + scenario + " --realtime --stop-file " + stop + " " +
                                                    simArguments + (session ? " --token \"" + token + "\"" : ""));
    simEnded = true;
  });
  while (!toolEnded()) {
    // A simulator that ran out of frames (or failed) first leaves the ride
    // unfinished: nothing would end the tool before its bound.
    if (simEnded) endTool();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  platform::WriteWholeFile(stop, "", 0);
  sim.join();
  ride.toolExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ride.simOk = run.ok;
  ride.simErrors = run.errors;
  ride.log = std::move(run.log);
  ride.said = Lines(ReadText(out));
  return ride;
}

// The frame count of a ride's scenario, a bound only: five minutes at 50
// frames a second.
constexpr uint64_t kRideFrameBound = 50 * 300;

std::vector<std::string> TaxiLines(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const std::string& line : log)
    if (line.rfind("Taxi ", 0) == 0) out.push_back(line);
  return out;
}

TEST(TaxiSim, AStepIsAnsweredAndThePlayerBoards) {
  const std::string folder = FreshFolder();
  const std::string scenario = WriteTaxiScenario(folder, 10, 30, "[Club]\nLocalCrowd=1\n",
                                                 "taxi\n"
                                                 "file QuorlatineTaxiStep.txt\n"
                                                 "QLTW2 1 2 0 0 0 10 0 0 E B 1\n"
                                                 "end\n");
  const std::vector<std::string> log = RunSim(folder, "--scenario " + scenario);
  const std::string answer = ReadText(folder + "QuorlatineTaxiStepAck.txt");
  // The cab faces along +x.
  EXPECT_EQ(answer.substr(0, answer.find(" board=")), "QLTA3 1 10 road 0 0 1 -1.5708");
  EXPECT_NE(answer.find(" pos=0,0,0"), std::string::npos);
  // The club's call-site installer hooks the taxi's two objective calls at
  // the start.
  EXPECT_EQ(TaxiLines(log), (std::vector<std::string>{
                                "Taxi exit gate: leave-car objective call 0x4BD8A8 hooked",
                                "Taxi entry: enter-as-driver objective call 0x4BDC14 hooked",
                                "Taxi road lanes: 0 one-way edges turned to their traffic direction, 0 edges "
                                "moved > 1 m off the old 2.5 m line (max 0.00 m), 0 link fallbacks; docks 0 "
                                "edges, max 0.00 m",
                                "Taxi board: request 1",
                                "Taxi board: ped state -99 -> 1 objective=0 inVehicle=0",
                                "Taxi board: ENTER_CAR_AS_PASSENGER objective set for the local cab, objective now 17",
                                "Taxi driver: cosmetic driver seated model=28 seat=-0.42,-0.10,0.08 driverSeatEmpty=1",
                                "Taxi board: ped state 1 -> 50 objective=17 inVehicle=1",
                            }));
  // The radar's two blips, the cab's marked.
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "Radar blips: 2 1:1:0 [car model=188 at 0,0 tracked cab] 2:513:0 [ped model=9 at 30,-6]"),
            log.end());
}

TEST(TaxiSim, NothingWithoutTheLocalCrowdOrTheStreet) {
  // The street without the local crowd, and the club's world (its player on
  // the dance floor) with it but without the street.
  for (const char* piece : {"taxi", "club"}) {
    SCOPED_TRACE(piece);
    const std::string folder = FreshFolder();
    const bool street = std::string(piece) == "taxi";
    const std::string scenario =
        WriteTaxiScenario(folder, 5, 30, street ? "[Club]\nLocalCrowd=0\n" : "[Club]\nLocalCrowd=1\n",
                          std::string(piece) +
                              "\n"
                              "file QuorlatineTaxiStep.txt\n"
                              "QLTW2 1 2 0 0 0 0 10 0 E B 1\n"
                              "end\n");
    const std::vector<std::string> log = RunSim(folder, "--scenario " + scenario);
    if (street) {
      EXPECT_EQ(ReadText(folder + "QuorlatineTaxiStepAck.txt"), "");
      EXPECT_TRUE(TaxiLines(log).empty());
    } else {
      // Without the street there is no cab, only the club world's player
      // standing idle: the step is answered and the request waits.
      const std::string answer = ReadText(folder + "QuorlatineTaxiStepAck.txt");
      EXPECT_EQ(answer.substr(0, answer.find(" pass=")),
                "QLTA3 1 10 road -1 0 -1 -9 board=1,0 obj=0 drive=1 leave=0,0 door=0 vis=-1 agents=-1");
    }
  }
}

// The bridge tool rides the player down the street over a session, in real
// time: it boards, the cab passes the slow car in the free lane, stops once
// the steps without D come, and the player gets out. Each part of the ride
// waits for the answers that say the last one is done, so frames that run
// late (a busy machine's, played by the simulator's frame delay) only make
// the ride longer.
TEST(TaxiSim, ARideDrivenByTheBridgeTool) {
  for (const char* delay : {"", "--frame-delay 40"}) {
    SCOPED_TRACE(delay);
    const std::string folder = FreshFolder();
    // The session runs over the loopback network.
    const std::string scenario = WriteTaxiScenario(
        folder, kRideFrameBound, 50, "[Club]\nLocalCrowd=1\n[Net]\nEnabled=1\n", "network loopback\ntaxi\n");
    const BridgeRide ride = RideWithTheBridgeTool(folder, scenario, "", delay, true);
    ASSERT_TRUE(ride.simOk) << ride.simErrors;
    const std::vector<std::string>& log = ride.log;
    const std::vector<std::string>& said = ride.said;
    ASSERT_FALSE(said.empty());
    ASSERT_EQ(said.back(), "done");
    EXPECT_EQ(ride.toolExit, 0);

    EXPECT_TRUE(HasLine(log, "Taxi board: ENTER_CAR_AS_PASSENGER objective set for the local cab, objective now 17"));
    EXPECT_TRUE(HasLineStarting(log, "Taxi pass: start #1 blocker model=150"));
    EXPECT_TRUE(HasLineStarting(log, "Taxi pass: done #1 blocker model=150"));
    EXPECT_TRUE(HasLine(log, "Taxi leave: OBJECTIVE_LEAVE_CAR set for the local passenger"));

    // The answers came through the session: one per step, with the cab's
    // place.
    uint64_t withoutDriveFrom = 0, leaveIn = 0, stoppedAt = 0;
    float firstX = 1e9f, lastX = -1e9f;
    float drivenX = 0;  // where the last answer to a step with D put the cab
    float stoppedX = 0;
    bool left = false;
    size_t answers = 0;
    for (const std::string& line : said) {
      if (line.rfind("steps without D from ", 0) == 0) withoutDriveFrom = std::stoull(line.substr(21));
      if (line.rfind("leave request in ", 0) == 0) leaveIn = std::stoull(line.substr(17));
      if (line.rfind("answer: QLTA3 ", 0) != 0) continue;
      ++answers;
      std::istringstream fields(line.substr(14));
      uint64_t id = 0;
      std::string metres, verdict;
      float speed = -1;
      int inCab = 0;
      fields >> id >> metres >> verdict >> speed >> inCab;
      left = left || line.find(" leave=2,1 ") != std::string::npos;
      const size_t pos = line.find(" pos=");
      if (pos == std::string::npos) continue;
      const float x = std::stof(line.substr(pos + 5));
      firstX = std::min(firstX, x);
      lastX = std::max(lastX, x);
      if (!withoutDriveFrom) drivenX = x;
      if (withoutDriveFrom && !stoppedAt && id >= withoutDriveFrom && inCab == 1 && speed == 0.0f) {
        stoppedAt = id;
        stoppedX = x;
      }
    }
    EXPECT_GT(answers, 50u);
    EXPECT_GT(lastX - firstX, 100.0f);
    ASSERT_NE(withoutDriveFrom, 0u);
    ASSERT_NE(stoppedAt, 0u);
    // Standing before the leave request, after the drive's 700 ms at 12 m/s
    // and its braking: a cab that drove on would be metres further for every
    // second of it.
    EXPECT_LE(stoppedAt, leaveIn);
    EXPECT_LT(stoppedX - drivenX, 30.0f) << drivenX << " -> " << stoppedX;
    EXPECT_TRUE(left);
  }
}

// The same controller over the step and answer files: the player boards.
TEST(TaxiSim, TheBridgeToolOverTheFiles) {
  const std::string folder = FreshFolder();
  const std::string scenario = WriteTaxiScenario(folder, kRideFrameBound, 50, "[Club]\nLocalCrowd=1\n", "taxi\n");
  const BridgeRide ride = RideWithTheBridgeTool(folder, scenario, "--files " + folder + " --board-only", "", false);
  ASSERT_TRUE(ride.simOk) << ride.simErrors;
  const std::vector<std::string>& said = ride.said;
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "done");
  EXPECT_NE(std::find(ride.log.begin(), ride.log.end(),
                      "Taxi board: ENTER_CAR_AS_PASSENGER objective set for the local cab, objective now 17"),
            ride.log.end());
  EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const std::string& l) {
    return l.rfind("answer: QLTA3 ", 0) == 0 && l.find(" board=1,1 ") != std::string::npos;
  }));
}

// The differential scenario's ride, played by the simulator against the
// scenario's street: what both builds must agree on is a whole ride. The
// player boards, the cab waits for the crossing ped, passes the slow car,
// stops and lets the player out, and its wheel turns as rendered; the
// game's enter and exit key reach the taxi's hooks.
TEST(TaxiSim, TheDifferentialRideBoardsPassesAndLeaves) {
  const std::string folder = FreshFolder();
  const std::vector<std::string> log =
      RunSim(folder, "--scenario " QL_SOURCE_DIR "/tests/differential/taxi_ride_10en.scenario");
  EXPECT_TRUE(HasLine(log, "Taxi board: ENTER_CAR_AS_PASSENGER objective set for the local cab, objective now 17"));
  EXPECT_TRUE(HasLineStarting(log, "Taxi drive: yielding to ped model=9 "));
  EXPECT_TRUE(HasLineStarting(log, "Taxi pass: start #1 blocker model=150 "));
  EXPECT_TRUE(HasLineStarting(log, "Taxi pass: done #1 blocker model=150 "));
  EXPECT_TRUE(HasLine(log, "Taxi leave: OBJECTIVE_LEAVE_CAR set for the local passenger"));
  // The game's enter key at the cab, and its exit key while the club's
  // passenger lock holds: a passenger's entry, and a request to stop.
  EXPECT_TRUE(HasLine(log, "Taxi entry: enter-as-driver on the local cab redirected to ENTER_CAR_AS_PASSENGER"));
  EXPECT_NE(ReadText(folder + "QuorlatineTaxiExit.txt"), "");
  EXPECT_TRUE(HasLine(log, "Radar blips: 2 1:1:0 [car model=188 at 0,0] 2:513:0 [ped model=9 at 30,-6]"));
  EXPECT_TRUE(
      HasLineStarting(log, "Radar blips: 2 1:1:0 [car model=188 at 1,0 tracked cab] 2:513:0 [ped model=9 at 30,"));
  const auto steer =
      std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Taxi steer:", 0) == 0; });
  ASSERT_NE(steer, log.end());
  EXPECT_EQ(steer->find("rendered wheel RF=-999.0"), std::string::npos) << *steer;
  // The last answer: the player out of the cab again (by the game's exit
  // key), which stands past the slow car's start.
  const std::string answer = ReadText(folder + "QuorlatineTaxiStepAck.txt");
  EXPECT_NE(answer.find(" board=1,1 obj=16 drive=1 leave=2,1 "), std::string::npos) << answer;
  const size_t pos = answer.find(" pos=");
  ASSERT_NE(pos, std::string::npos) << answer;
  EXPECT_GT(std::stof(answer.substr(pos + 5)), 150.0f) << answer;
}

// Where the radar blips put the cab, line by line of the log from `from`
// on: "X,Y" of "[car model=188 at X,Y".
std::vector<std::string> CabOnTheRadar(const std::vector<std::string>& log, size_t from = 0) {
  std::vector<std::string> places;
  const std::string cab = "[car model=188 at ";
  for (size_t i = from; i < log.size(); ++i) {
    const size_t at = log[i].rfind("Radar blips: ", 0) == 0 ? log[i].find(cab) : std::string::npos;
    if (at != std::string::npos)
      places.push_back(log[i].substr(at + cab.size(), log[i].find_first_of(" ]", at + cab.size()) - at - cab.size()));
  }
  return places;
}

// Their x.
std::vector<float> CabXOnTheRadar(const std::vector<std::string>& log, size_t from = 0) {
  std::vector<float> xs;
  for (const std::string& place : CabOnTheRadar(log, from)) xs.push_back(std::stof(place));
  return xs;
}

size_t IndexOfLineStarting(const std::vector<std::string>& log, const std::string& prefix, size_t from = 0) {
  for (size_t i = from; i < log.size(); ++i)
    if (log[i].rfind(prefix, 0) == 0) return i;
  return log.size();
}

// The run's one brake line, for `reason`: its index, log.size() when there
// is none; a second brake of the run fails the case.
size_t TheOneBrake(const std::vector<std::string>& log, const std::string& reason) {
  const size_t at = IndexOfLineStarting(log, "Taxi drive: braking the cab to a stop reason=" + reason + " speed=");
  if (at < log.size()) {
    EXPECT_EQ(IndexOfLineStarting(log, "Taxi drive: braking", at + 1), log.size());
  }
  return at;
}

// The speed a brake line says the cab had.
float BrakeSpeed(const std::string& line) { return std::stof(line.substr(line.find(" speed=") + 7)); }

// The differential scenarios in which the drive lets go of its cab while
// the controller's steps keep coming: each time the cab is braked to a stop
// first, said once, and stands short of the crossing ped's path at x = 30
// (a cab left rolling went through it at 6.7 and 9 m/s); in the last a car
// brushes it meanwhile.
TEST(TaxiSim, ACabLetGoOfIsBrakedToAStop) {
  {
    SCOPED_TRACE("the controller's routes lag 25 m behind the cab");
    const std::string folder = FreshFolder();
    const std::vector<std::string> log = testing_support::PlayScenarioLog(folder, "taxi_lagging_route_10en");
    const size_t at = TheOneBrake(log, "cab-not-found");
    ASSERT_LT(at, log.size());
    EXPECT_GT(BrakeSpeed(log[at]), 5.0f) << log[at];
    // The radar, once a second: the cab stands from the second after on.
    const std::vector<float> xs = CabXOnTheRadar(log, at);
    ASSERT_GE(xs.size(), 2u);
    EXPECT_EQ(xs[xs.size() - 2], xs.back());
    EXPECT_LT(xs.back(), 25.0f);
    // The last step's route starts at the cab again: found, standing.
    const std::string answer = ReadText(folder + "QuorlatineTaxiStepAck.txt");
    EXPECT_EQ(answer.rfind("QLTA3 12 95 road 0 ", 0), 0u) << answer;
    const size_t pos = answer.find(" pos=");
    ASSERT_NE(pos, std::string::npos) << answer;
    EXPECT_NEAR(std::stof(answer.substr(pos + 5)), xs.back(), 1.0f) << answer;
  }
  {
    SCOPED_TRACE("the reload key turns the club off mid-ride, and on again 3 s later");
    const std::string folder = FreshFolder();
    const std::vector<std::string> log = testing_support::PlayScenarioLog(folder, "taxi_club_off_mid_ride_10en");
    const size_t at = TheOneBrake(log, "taxi-off");
    ASSERT_LT(at, log.size());
    // The braking frames run while the taxi is off, as the summary line of
    // the next one says.
    const size_t braked = IndexOfLineStarting(log, "Taxi drive: agents=", at);
    ASSERT_LT(braked, log.size());
    EXPECT_NE(log[braked].find(" target=0.0 "), std::string::npos) << log[braked];
    // Back on, the drive starts anew from the cab's measured speed: 0, short
    // of the ped's path.
    const size_t again = IndexOfLineStarting(log, "Taxi drive: native driving of the local cab started", at);
    ASSERT_LT(again, log.size());
    const size_t summary = IndexOfLineStarting(log, "Taxi drive: agents=", again);
    ASSERT_LT(summary, log.size());
    EXPECT_NE(log[summary].find(" speed=0.0 target=12.0 "), std::string::npos) << log[summary];
    const std::vector<float> xs = CabXOnTheRadar(log, again);
    ASSERT_FALSE(xs.empty());
    EXPECT_LT(xs.front(), 20.0f);
  }
  {
    SCOPED_TRACE("a step finds a second cab beside the first, its route the other way");
    const std::string folder = FreshFolder();
    const std::vector<std::string> log = testing_support::PlayScenarioLog(folder, "taxi_second_cab_10en");
    const size_t at = TheOneBrake(log, "other-cab");
    ASSERT_LT(at, log.size());
    EXPECT_GT(BrakeSpeed(log[at]), 5.0f) << log[at];
    // On its line, clear of the second cab, until it stands (a cab steered
    // by the second cab's route turned into it).
    EXPECT_EQ(IndexOfLineStarting(log, "Taxi contact:"), log.size());
    const std::vector<std::string> places = CabOnTheRadar(log, at);
    ASSERT_GE(places.size(), 2u);
    for (const std::string& place : places) EXPECT_EQ(place.substr(place.find(',')), ",0") << place;
    EXPECT_EQ(places[places.size() - 2], places.back());
    EXPECT_LT(std::stof(places.back()), 25.0f);
    // Then the second cab is driven: the last answer finds it rolling west
    // in the free lane.
    const size_t driven = IndexOfLineStarting(log, "Taxi drive: agents=", at);
    ASSERT_LT(driven, log.size());
    EXPECT_NE(log[driven].find(" target=12.0 "), std::string::npos) << log[driven];
    const std::string answer = ReadText(folder + "QuorlatineTaxiStepAck.txt");
    EXPECT_EQ(answer.rfind("QLTA3 11 95 road ", 0), 0u) << answer;
    EXPECT_GT(std::stof(answer.substr(std::string("QLTA3 11 95 road ").size())), 0.1f) << answer;
    EXPECT_NE(answer.find(" 1.5708 "), std::string::npos) << answer;
    const size_t pos = answer.find(" pos=");
    ASSERT_NE(pos, std::string::npos) << answer;
    EXPECT_LT(std::stof(answer.substr(pos + 5)), 10.0f) << answer;
    EXPECT_NE(answer.find(",3.5,", pos), std::string::npos) << answer;
  }
  {
    SCOPED_TRACE("the same, and a car overtaking on the right brushes the cab as it is braked");
    const std::string folder = FreshFolder();
    const std::vector<std::string> log = testing_support::PlayScenarioLog(folder, "taxi_brake_contact_10en");
    const size_t at = TheOneBrake(log, "other-cab");
    ASSERT_LT(at, log.size());
    // The car is placed against the route the cab is steered along, east
    // on y = 0: behind its centre and to its right, in its corridor (against
    // the second cab's route it was ahead and 5.7 m to the left).
    const size_t contact = IndexOfLineStarting(log, "Taxi contact:");
    ASSERT_LT(contact, log.size());
    EXPECT_GT(contact, at);
    EXPECT_EQ(log[contact].rfind("Taxi contact: box vehicle model=141 ", 0), 0u) << log[contact];
    EXPECT_NE(log[contact].find(" ahead=-4.5 lateral=-2.2 "), std::string::npos) << log[contact];
    EXPECT_NE(log[contact].find(" inCorridor=1 "), std::string::npos) << log[contact];
    EXPECT_EQ(IndexOfLineStarting(log, "Taxi contact:", contact + 1), log.size());
    for (const std::string& place : CabOnTheRadar(log, at)) EXPECT_EQ(place.substr(place.find(',')), ",0") << place;
  }
}

TEST(TaxiSim, TheOptionIsRead) {
  sim::SimOptions options;
  std::string error;
  ASSERT_TRUE(sim::ParseSimArguments({"--folder", "/tmp/x"}, options, error));
  EXPECT_FALSE(options.taxi);
  ASSERT_TRUE(sim::ParseSimArguments({"--folder", "/tmp/x", "--taxi"}, options, error));
  EXPECT_TRUE(options.taxi);
}

}  // namespace
