#pragma once
// A started plug-in on the synthetic game, for driving the drawing frame
// directly: the INI file of the test, the help box and the game's music
// setter as fakes, and helpers for frames, keys, the log and the INI file.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/config.h"
#include "app/drawing_frame.h"
#include "app/startup.h"
#include "beat/beat_clock.h"
#include "beat/game_music_mute.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/version.h"
#include "platform/files.h"
#include "platform/host/host_input.h"
#include "platform/host/host_platform.h"
#include "platform/ini.h"
#include "platform/udp.h"
#include "profiles/verified_build.h"
#include "sim/profile_image.h"
#include "sim/synthetic_game.h"
#include "tests/support/plugin_state.h"

using namespace app;
using namespace beat;
using namespace game;
using namespace profiles;
using namespace sim;

namespace drawing_test {

using sim::Build;

// A loopback port that was free a moment ago.
inline uint16_t FreeLoopbackPort() {
  platform::UdpSocket s;
  platform::UdpEndpoint local;
  if (s.Open() != 0 || s.Bind({platform::kIpv4Loopback, 0}, false) != 0 || s.LocalEndpoint(local) != 0) return 0;
  return local.port;
}

class DrawingFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::host::ReleaseAllKeys();
    platform::host::SetOwnWindowInFront(true);
  }
  void TearDown() override {
    game_.reset();
    testing_support::ResetPluginState();
    platform::host::ReleaseAllKeys();
    platform::host::SetOwnWindowInFront(true);
  }

  // A fresh process on the build with this INI file, started up; the help
  // box and (when asked) a music setter with the right bytes are fakes.
  void Start(const std::string& ini, Build build = Build::Steam, bool musicSetter = false) {
    game_.reset();
    testing_support::ResetPluginState();
    game_ = std::make_unique<sim::SyntheticGame>(build);
    sim::WriteProfileImage(*game_);
    folder_ = testing_support::FreshFolder();
    platform::host::SetOwnModulePath(folder_ + "Quorlatine.asi");
    platform::host::SetTickMs(50000);
    platform::WriteWholeFile(folder_ + "Quorlatine.ini", ini.data(), ini.size());
    const bool retail = build == Build::En10;
    help_.clear();
    setterCalls_.clear();
    if (musicSetter) {
      const auto bytes = beat::MusicVolumeSetterBytes(retail);
      game_->Write(game::SymbolAddress(game::Sym::MusicVolumeSetter, game_->version()), bytes.data(), bytes.size());
      game_->RegisterFunction<void(void*, uint8_t)>(
          game::SymbolAddress(game::Sym::MusicVolumeSetter, game_->version()), [this](void* object, uint8_t volume) {
            setterCalls_.push_back({reinterpret_cast<uintptr_t>(object), volume});
          });
    }
    ASSERT_EQ(app::RunPluginStartup(), StartupOutcome::Running);
    ASSERT_NE(profiles::Verified().ActiveMenuBinding, nullptr);
    game_->RegisterFunction<void(const char16_t*, bool, bool)>(
        profiles::Verified().ActiveMenuBinding->hudSetHelpMessage,
        [this](const char16_t* text, bool quick, bool permanent) {
          EXPECT_TRUE(quick);
          EXPECT_FALSE(permanent);
          help_.emplace_back(text);
        });
    logStart_ = ReadLog().size();
  }

  // One drawn frame, the clock first moved on by stepMs.
  // The status file writer's part is played at the frame's end.
  void Frame(uint64_t stepMs = 0) {
    platform::host::AdvanceTickMs(stepMs);
    app::OnDrawingFrame();
    core::WritePendingStatusFiles();
  }
  // Taps the key between this frame and the last.
  void TapAndFrame(int virtualKey, uint64_t stepMs = 20) {
    platform::host::TapKey(virtualKey);
    Frame(stepMs);
  }

  std::string ReadLog() const { return testing_support::ReadText(folder_ + "Quorlatine.log"); }
  // Log lines since the start-up finished, without their ticks.
  std::vector<std::string> NewLogLines() const {
    std::vector<std::string> out;
    for (const auto& line : testing_support::Lines(ReadLog().substr(logStart_)))
      out.push_back(testing_support::AfterTick(line));
    return out;
  }
  bool Logged(const std::string& text) const {
    for (const auto& line : NewLogLines())
      if (line == text) return true;
    return false;
  }
  std::string ReadIni() const { return testing_support::ReadText(folder_ + "Quorlatine.ini"); }
  std::string IniValue(const char* section, const char* key) const {
    return platform::IniReadText(platform::WideFromUtf8(folder_ + "Quorlatine.ini"), section, key, "<missing>", 200);
  }
  std::vector<std::string> HelpTexts() const {
    std::vector<std::string> out;
    for (const auto& t : help_) out.emplace_back(t.begin(), t.end());
    return out;
  }

  void SetPaused(bool paused) {
    const game::GameAddr at = game::SymbolAddress(game::Sym::TimerUserPause, game_->version());
    game_->Write(at, {static_cast<uint8_t>(paused ? 1 : 0)});
  }
  std::unique_ptr<sim::SyntheticGame> game_;
  std::string folder_;
  size_t logStart_ = 0;
  std::vector<std::u16string> help_;
  std::vector<std::pair<uintptr_t, uint8_t>> setterCalls_;
};

}  // namespace drawing_test
