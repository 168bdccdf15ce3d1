/*
 * Sets up the city test world and runs the simulator on a city scenario. CityWorld builds the
 * club's world, then the city game with its vehicle slots, switches the club crowd and local
 * traffic on, and places the player at the city street point. RunCityScene writes a scenario file
 * into a fresh folder, then runs quorlatine-sim from QL_BIN_DIR through the shell, with the trace,
 * standard output and standard error all going to files in that folder.
 */
#include "tests/support/city_world.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "city/state.h"
#include "club/state.h"
#include "tests/support/plugin_state.h"

namespace cityworld {

CityWorld::CityWorld(int32_t pedSlots, int32_t vehicleSlots)
    : clubworld::ClubWorld(pedSlots), city(*this, vehicleSlots) {
  // Both switches are set only after the base worlds exist, matching the ini section that
  // RunCityScene writes for the simulator.
  club::Club().LocalCrowd = 1;
  city::City().ExperimentalLocalTraffic = 1;
  player = AddPlayer(sim::kCityStreetPoint);
}

CityRun RunCityScene(int frames, int fps, bool vcmp, const std::string& cityOptions, const std::string& more) {
  CityRun run;
  const char* bin = std::getenv("QL_BIN_DIR");
  if (!bin) {
    run.errors = "QL_BIN_DIR is not set";
    return run;
  }
  run.folder = testing_support::FreshFolder();
  const std::string scenario = run.folder + "city.scenario";
  // Example: frames 300, fps 60, no vcmp, no options and nothing more give "build 1.0\nframes
  // 300\nfps 60\nini\n[Club]\nLocalCrowd=1\n[City]\nExperimentalLocalTraffic=1\nend\ncity\n".
  std::string text = "build 1.0\nframes " + std::to_string(frames) + "\nfps " + std::to_string(fps) + "\n";
  if (vcmp) text += "vcmp\n";
  text += "ini\n[Club]\nLocalCrowd=1\n[City]\nExperimentalLocalTraffic=1\nend\ncity";
  if (!cityOptions.empty()) text += " " + cityOptions;
  text += "\n" + more;
  std::FILE* f = std::fopen(scenario.c_str(), "wb");
  if (!f) {
    run.errors = "cannot write " + scenario;
    return run;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The file counts as written only when every byte went out and the close succeeded; either
  // failure returns with ok false.
  if (std::fclose(f) != 0 || !written) {
    run.errors = "cannot write " + scenario;
    return run;
  }
  const std::string command = std::string(bin) + "/quorlatine-sim --folder " + run.folder + " --scenario " + scenario +
                              " --trace " + run.folder + "scenario.trace >" + run.folder + "sim.out 2>" + run.folder +
                              "sim.err";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, so a run killed by a signal or exiting nonzero leaves ok
  // false; sim.err is read in every case.
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.errors = testing_support::ReadText(run.folder + "sim.err");
  return run;
}

}  // namespace cityworld
