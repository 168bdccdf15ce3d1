#include "tests/support/club_world.h"

#include "core/state.h"
#include "platform/files.h"
#include "platform/host/host_input.h"
#include "profiles/verified_build.h"
#include "tests/support/plugin_state.h"

namespace clubworld {

ClubWorld::ClubWorld(int32_t slots) : sim::ClubGame(ownGame, slots) {
  profiles::Verified().IsRetailExecutable = true;
  folder_ = testing_support::FreshFolder();
  core::Core().PluginLog = folder_ + "Quorlatine.log";
  core::Core().PluginFolder = platform::WideFromUtf8(folder_);
  core::Core().PluginIniWide = platform::WideFromUtf8(folder_ + "Quorlatine.ini");
  core::Core().PluginIni = folder_ + "Quorlatine.ini";
  platform::host::ReleaseAllKeys();
  platform::host::SetOwnWindowInFront(true);
  platform::host::SetCursorDisplayCount(0);
}

ClubWorld::~ClubWorld() {
  core::Core().PluginLog.clear();
  platform::host::ReleaseAllKeys();
}

std::vector<std::string> ClubWorld::Log() const {
  std::vector<std::string> out;
  for (const std::string& line : testing_support::Lines(testing_support::ReadText(folder_ + "Quorlatine.log")))
    out.push_back(testing_support::AfterTick(line));
  return out;
}

}  // namespace clubworld
