#pragma once
// The DLL host's side of a differential run (see scenario_runner.cpp).
#include <cstdint>
#include <string>

namespace dllhost {

// Plays the scenario with the DLL of AsiPath(); its files and the trace
// ("scenario.trace") land in outDir. 0 when the last frame was reached.
int RunScenario(const std::string& scenarioPath, const std::string& outDir, uint16_t port);

}  // namespace dllhost
