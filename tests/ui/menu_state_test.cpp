#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"
#include "platform/files.h"
#include "platform/host/host_input.h"
#include "profiles/active_profile.h"
#include "profiles/profile_types.h"
#include "sim/synthetic_game.h"
#include "ui/menu_state.h"

namespace {

std::string ReadLog() {
  std::string s;
  platform::ReadWholeFile(PluginLog, s);
  return s;
}

class MenuStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PluginLog = ::testing::TempDir() + "menu_state_test.log";
    std::remove(PluginLog.c_str());
    PluginMenuState = MenuState{};
    platform::host::ReleaseAllKeys();
  }
  void TearDown() override {
    PluginLog.clear();
    ActiveMenuBinding = nullptr;
    platform::host::ReleaseAllKeys();
  }
  synthetic::SyntheticGame game{synthetic::Build::En10};
};

TEST_F(MenuStateTest, OpenAndCloseLogOnceAndSuppressHeldArrows) {
  platform::host::SetKeyDown(0x28, true);  // Down held while opening
  SetMenuOpen(true);
  SetMenuOpen(true);  // unchanged: nothing
  EXPECT_TRUE(PluginMenuState.open);
  EXPECT_FALSE(PluginMenuState.arrows[0].suppressedUntilReleased);
  EXPECT_TRUE(PluginMenuState.arrows[1].suppressedUntilReleased);
  SetMenuOpen(false);
  std::string log = ReadLog();
  EXPECT_NE(log.find(" Quorlatine menu opened\r\n"), std::string::npos);
  EXPECT_NE(log.find(" Quorlatine menu closed\r\n"), std::string::npos);
  EXPECT_EQ(log.find("opened", log.find("opened") + 1), std::string::npos);
}

TEST_F(MenuStateTest, ClosingReleasesTheWalkingLockOfPadZero) {
  static MenuBinding binding{};
  uintptr_t getPad = game.NewFakeFunctionAddress();
  binding.padGetPad = static_cast<uint32_t>(getPad);
  ActiveMenuBinding = &binding;
  auto* pad = static_cast<uint8_t*>(game.Allocate(0x200));
  uint16_t controls = 0x31;
  std::memcpy(pad + kPadDisablePlayerControlsOffset, &controls, 2);
  int asked = -1;
  game.RegisterFunction<void*(int32_t)>(getPad, [&](int32_t n) -> void* {
    asked = n;
    return pad;
  });
  SetMenuOpen(true);
  PluginMenuState.walkingLocked = true;
  SetMenuOpen(false);
  std::memcpy(&controls, pad + kPadDisablePlayerControlsOffset, 2);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(controls, 0x21);
  EXPECT_FALSE(PluginMenuState.walkingLocked);
}

}  // namespace
