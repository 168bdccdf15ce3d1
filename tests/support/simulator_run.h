#pragma once
// The simulator run as a program from a test, as a developer runs it: what
// it logged, each line without its tick.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/plugin_state.h"

namespace testing_support {

struct SimulatorRun {
  bool ok = false;                // it exited with 0
  std::string errors;             // its standard error
  std::vector<std::string> log;   // Quorlatine.log, each line after its tick
};

// quorlatine-sim --folder FOLDER ARGUMENTS, from QL_BIN_DIR or the build's bin/.
inline SimulatorRun RunSimulator(const std::string& folder, const std::string& arguments) {
  const char* bin = std::getenv("QL_BIN_DIR");
  const std::string dir = bin ? bin : QL_BINARY_DIR "/bin";
  const std::string command =
      dir + "/quorlatine-sim --folder " + folder + " " + arguments + " >" + folder + "sim.out 2>" + folder + "sim.err";
  const int status = std::system(command.c_str());
  SimulatorRun run;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.errors = ReadText(folder + "sim.err");
  for (const std::string& line : Lines(ReadText(folder + "Quorlatine.log"))) run.log.push_back(AfterTick(line));
  return run;
}

// A scenario of tests/differential by its name, its trace written to
// FOLDER/scenario.trace.
inline SimulatorRun PlayScenario(const std::string& folder, const std::string& name) {
  return RunSimulator(folder, "--scenario " QL_SOURCE_DIR "/tests/differential/" + name + ".scenario --trace " +
                                  folder + "scenario.trace");
}

// The log of such a scenario; a run that did not exit with 0 fails the test.
inline std::vector<std::string> PlayScenarioLog(const std::string& folder, const std::string& name) {
  SimulatorRun run = PlayScenario(folder, name);
  EXPECT_TRUE(run.ok) << run.errors;
  return std::move(run.log);
}

// Whether the trace such a scenario wrote into FOLDER holds the whole line.
inline bool TraceHasLine(const std::string& folder, const std::string& line) {
  return ReadText(folder + "scenario.trace").find("\n" + line + "\n") != std::string::npos;
}

}  // namespace testing_support
