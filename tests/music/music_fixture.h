#pragma once
// The music player and the tool's launcher on their own: a fresh folder for
// the files, the log there, and the host's media device and child processes
// put back before and after each test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/config.h"
#include "beat/music_player.h"
#include "beat/music_state.h"
#include "beat/state.h"
#include "core/log.h"
#include "core/state.h"
#include "platform/files.h"
#include "platform/host/host_input.h"
#include "platform/host/host_mci.h"
#include "platform/host/host_platform.h"
#include "platform/host/host_process.h"
#include "tests/support/plugin_state.h"

using namespace app;
using namespace beat;
using namespace core;

namespace music_test {

// Can be called on its own, as derived fixtures do, to clear state between cases run in one test.
inline void ResetMusicState() {
  platform::host::ResetMci();
  platform::host::ResetProcesses();
  beat::Beat().MusicPlayer = beat::MusicPlayerState();
  beat::Beat().MusicImport = beat::MusicImportState();
  beat::Beat().BeatMap.clear();
  beat::Beat().MusicReloadPending = false;
  beat::Beat().MusicAutoImportPending = false;
  beat::Beat().MusicUnavailableLogged = false;
  beat::Beat().MusicPlaybackLogged = false;
  platform::host::SetOwnWindowInFront(true);
}

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMusicState();
    folder_ = testing_support::FreshFolder();
    core::Core().PluginLog = folder_ + "Quorlatine.log";
    core::Core().PluginFolder = platform::WideFromUtf8(folder_);
    platform::host::SetTickMs(100000);
  }
  void TearDown() override {
    ResetMusicState();
    core::Core().PluginLog.clear();
    core::Core().PluginFolder.clear();
  }

  // Writes the file into the test folder, "x" when no text is given, and returns its path in the
  // wide form the player's API takes.
  std::wstring MakeFile(const std::string& name, const std::string& text = "x") const {
    platform::WriteWholeFile(folder_ + name, text.data(), text.size());
    return platform::WideFromUtf8(folder_ + name);
  }
  std::wstring Path(const std::string& name) const { return platform::WideFromUtf8(folder_ + name); }
  // Each log line comes back with its tick prefix removed by AfterTick, so tests can compare the
  // message text exactly.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> out;
    for (const auto& l : testing_support::Lines(testing_support::ReadText(core::Core().PluginLog)))
      out.push_back(testing_support::AfterTick(l));
    return out;
  }

  std::string folder_;
};

}  // namespace music_test
