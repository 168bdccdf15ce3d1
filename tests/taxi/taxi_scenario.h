#pragma once
// A taxi test's simulator run as a scenario of the shared taxi street (the
// piece both synthetic games play): the scenario's text written into the
// test's folder, to be played with --scenario.
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace taxitest {

// 1.0 EN for `frames` frames at `fps`, the plug-in's ini from `ini` (lines
// ended by LF; the simulator writes them with CRLF), then `world`: the
// pieces, files and inputs, in the scenario's own lines. Its path.
inline std::string WriteTaxiScenario(const std::string& folder, uint64_t frames, int fps, const std::string& ini,
                                     const std::string& world) {
  const std::string text = "build 1.0\nframes " + std::to_string(frames) + "\nfps " + std::to_string(fps) +
                           "\nini\n" + ini + "end\n" + world;
  const std::string path = folder + "taxi.scenario";
  platform::WriteWholeFile(path, text.data(), text.size());
  return path;
}

}  // namespace taxitest
