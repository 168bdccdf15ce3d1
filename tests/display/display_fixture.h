#pragma once
// A 1.0 EN synthetic game with the display features' stock code, a plug-in
// folder with its log and INI, and the helpers the display tests share.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/state.h"
#include "display/state.h"
#include "game/addresses.h"
#include "platform/files.h"
#include "platform/host/host_platform.h"
#include "platform/host/system_host.h"
#include "platform/ini.h"
#include "profiles/verified_build.h"
#include "tests/support/doubles/display_game.h"
#include "sim/profile_image.h"
#include "sim/synthetic_game.h"
#include "tests/support/plugin_state.h"

namespace display_test {

class DisplayFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetPluginState();
    game_ = std::make_unique<sim::SyntheticGame>(sim::Build::En10);
    sim::WriteProfileImage(*game_);
    folder_ = testing_support::FreshFolder();
    Bind();
  }
  void TearDown() override {
    platform::host::ClearProtectionFailures();
    platform::host::ForgetLoadedModule(L"vcmp-game.dll");
  }
  // The plug-in object's view of this game: 1.0 EN, its log and INI here.
  void Bind() {
    profiles::Verified().IsRetailExecutable = true;
    core::Core().PluginLog = folder_ + "Quorlatine.log";
    core::Core().PluginIniWide = platform::WideFromUtf8(folder_ + "Quorlatine.ini");
  }
  // A fresh plug-in object on the same game (the state of a new process),
  // with a folder of its own for its log and INI.
  void Restart() {
    testing_support::RestartPlugin();
    folder_ = testing_support::FreshFolder();
    Bind();
  }
  void Ini(const char* section, const char* key, const std::string& value) {
    platform::IniWriteText(core::Core().PluginIniWide, section, key, value);
  }
  std::vector<std::string> Log() const {
    std::vector<std::string> out;
    for (const std::string& l : testing_support::Lines(testing_support::ReadText(folder_ + "Quorlatine.log")))
      out.push_back(testing_support::AfterTick(l));
    return out;
  }
  std::vector<std::string> LogWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : Log())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  float F32(uintptr_t address) const {
    float v;
    std::memcpy(&v, game_->At(address), 4);
    return v;
  }
  void PutF32(uintptr_t address, float v) { game_->Write(address, &v, 4); }
  void PutU8(uintptr_t address, uint8_t v) { game_->Write(address, &v, 1); }

  std::unique_ptr<sim::SyntheticGame> game_;
  std::string folder_;
};

// The addresses where two images differ, as runs [first, end).
struct ByteRun {
  uint32_t first;
  uint32_t end;
  bool operator==(const ByteRun&) const = default;
};
inline std::vector<ByteRun> Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<ByteRun> out;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    const uint32_t at = static_cast<uint32_t>(sim::kImageBase + i);
    if (!out.empty() && out.back().end == at)
      out.back().end = at + 1;
    else
      out.push_back({at, at + 1});
  }
  return out;
}

}  // namespace display_test
