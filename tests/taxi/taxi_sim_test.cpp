// The taxi street in the simulator: a controller's step file next to the
// plug-in gets its answer, and "B" boards the player.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"
#include "sim/plugin_sim.h"
#include "tests/support/plugin_state.h"

namespace {

using testing_support::AfterTick;
using testing_support::FreshFolder;
using testing_support::Lines;
using testing_support::ReadText;

void Write(const std::string& path, const std::string& text) {
  platform::WriteWholeFile(path, text.data(), text.size());
}

std::vector<std::string> RunSim(const std::string& folder, const std::string& arguments) {
  const char* bin = std::getenv("QL_BIN_DIR");
  const std::string dir = bin ? bin : QL_BINARY_DIR "/bin";
  const std::string command =
      dir + "/quorlatine-sim --folder " + folder + " " + arguments + " >" + folder + "sim.out 2>" + folder + "sim.err";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(folder + "sim.err");
  std::vector<std::string> log;
  for (const std::string& line : Lines(ReadText(folder + "Quorlatine.log"))) log.push_back(AfterTick(line));
  return log;
}

std::vector<std::string> TaxiLines(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const std::string& line : log)
    if (line.rfind("Taxi ", 0) == 0) out.push_back(line);
  return out;
}

TEST(TaxiSim, AStepIsAnsweredAndThePlayerBoards) {
  const std::string folder = FreshFolder();
  Write(folder + "Quorlatine.ini", "[Club]\nLocalCrowd=1\n");
  Write(folder + "QuorlatineTaxiStep.txt", "QLTW2 1 2 0 0 0 10 0 0 E B 1\n");
  const std::vector<std::string> log = RunSim(folder, "--taxi --frames 10");
  const std::string answer = ReadText(folder + "QuorlatineTaxiStepAck.txt");
  // The cab faces along +x.
  EXPECT_EQ(answer.substr(0, answer.find(" board=")), "QLTA3 1 10 road 0 0 1 -1.5708");
  EXPECT_NE(answer.find(" pos=0,0,0"), std::string::npos);
  EXPECT_EQ(TaxiLines(log), (std::vector<std::string>{
                                "Taxi board: request 1",
                                "Taxi board: ped state -99 -> 1 objective=0 inVehicle=0",
                                "Taxi board: ENTER_CAR_AS_PASSENGER objective set for the local cab, objective now 17",
                                "Taxi board: ped state 1 -> 50 objective=17 inVehicle=1",
                            }));
}

TEST(TaxiSim, NothingWithoutTheLocalCrowdOrTheStreet) {
  for (const char* arguments : {"--taxi --frames 5", "--frames 5"}) {
    SCOPED_TRACE(arguments);
    const std::string folder = FreshFolder();
    const bool street = std::string(arguments).find("--taxi") != std::string::npos;
    Write(folder + "Quorlatine.ini", street ? "[Club]\nLocalCrowd=0\n" : "[Club]\nLocalCrowd=1\n");
    Write(folder + "QuorlatineTaxiStep.txt", "QLTW2 1 2 0 0 0 0 10 0 E B 1\n");
    const std::vector<std::string> log = RunSim(folder, arguments);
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

TEST(TaxiSim, TheOptionIsRead) {
  sim::SimOptions options;
  std::string error;
  ASSERT_TRUE(sim::ParseSimArguments({"--folder", "/tmp/x"}, options, error));
  EXPECT_FALSE(options.taxi);
  ASSERT_TRUE(sim::ParseSimArguments({"--folder", "/tmp/x", "--taxi"}, options, error));
  EXPECT_TRUE(options.taxi);
}

}  // namespace
