/*
 * Builds the private taxi's test world and drives it. The constructor marks the build as verified
 * retail, points the plug-in's log and folder into a new folder, turns on LocalCrowd and sets the
 * host clock. WriteStep and RemoveStep handle the step file the taxi reads, and Answer,
 * ExitRequest and RemoveAnswer handle the files it writes back. Frame runs one per-frame taxi
 * update at the current tick and then advances the clock. Log and LogLines read the plug-in log
 * from the same folder with each line's tick removed.
 */
#include "tests/support/taxi_world.h"

#include <cstdio>

#include "club/state.h"
#include "core/frame_context.h"
#include "core/state.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/host/host_platform.h"
#include "profiles/verified_build.h"
#include "taxi/private_taxi.h"
#include "tests/support/plugin_state.h"

namespace taxiworld {

namespace {
// Each world starts at this tick, so a case's Now() checks count from it: 1000500 is 500 ms in.
constexpr uint64_t kStartTickMs = 1000000;
}  // namespace

// fresh_ is declared before game_ and street_, so this restart runs before either is built.
TaxiWorld::FreshPlugin::FreshPlugin() { testing_support::RestartPlugin(); }

TaxiWorld::TaxiWorld(int32_t vehicleSlots, int32_t pedSlots)
    : game_(sim::Build::En10), street_(game_, vehicleSlots, pedSlots) {
  profiles::Verified().IsRetailExecutable = true;
  // Every path below is folder_ plus a bare file name, so this folder string is expected to end in
  // a separator.
  folder_ = testing_support::FreshFolder();
  core::Core().PluginLog = folder_ + "Quorlatine.log";
  core::Core().PluginFolder = platform::WideFromUtf8(folder_);
  club::Club().LocalCrowd = 1;
  // Frames stamp themselves with this clock, so the first Frame of a world runs at kStartTickMs.
  platform::host::SetTickMs(kStartTickMs);
}

TaxiWorld::~TaxiWorld() {
  // Only the paths are reset here; the files stay in the folder.
  core::Core().PluginLog.clear();
  core::Core().PluginFolder.clear();
}

void TaxiWorld::WriteStep(const std::string& text) {
  platform::WriteWholeFile(folder_ + "QuorlatineTaxiStep.txt", text.data(), text.size());
}

void TaxiWorld::RemoveStep() { std::remove((folder_ + "QuorlatineTaxiStep.txt").c_str()); }

std::string TaxiWorld::Answer() const { return testing_support::ReadText(folder_ + "QuorlatineTaxiStepAck.txt"); }
std::string TaxiWorld::ExitRequest() const { return testing_support::ReadText(folder_ + "QuorlatineTaxiExit.txt"); }
void TaxiWorld::RemoveAnswer() { std::remove((folder_ + "QuorlatineTaxiStepAck.txt").c_str()); }

void TaxiWorld::Frame(uint64_t advanceMs) {
  core::FrameContext frame;
  // The tick is read before the clock moves, so Frame(100) on a new world runs at 1000000 and
  // leaves Now() at 1000100.
  frame.tickMs = platform::TickCount64();
  taxi::UpdatePrivateTaxi(frame);
  platform::host::AdvanceTickMs(advanceMs);
}

uint64_t TaxiWorld::Now() const { return platform::TickCount64(); }

std::vector<std::string> TaxiWorld::Log() const {
  std::vector<std::string> out;
  for (const std::string& line : testing_support::Lines(testing_support::ReadText(folder_ + "Quorlatine.log")))
    out.push_back(testing_support::AfterTick(line));
  return out;
}

std::vector<std::string> TaxiWorld::LogLines(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& line : Log())
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

}  // namespace taxiworld
