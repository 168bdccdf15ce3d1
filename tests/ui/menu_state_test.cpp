/*
 * Tests that toggling the plug-in menu logs each change once, suppresses arrows held while it
 * opens, and on closing releases the walking lock in pad 0's controls word. Each test starts from
 * a fresh log in the test temp folder, a default menu state and all host keys released; TearDown
 * clears the log path and the active menu binding so later tests inherit neither.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/state.h"
#include "game/addresses.h"
#include "platform/files.h"
#include "platform/host/host_input.h"
#include "profiles/profile_types.h"
#include "profiles/verified_build.h"
#include "sim/synthetic_game.h"
#include "ui/menu_state.h"
#include "ui/state.h"

using namespace game;

using namespace core;
using namespace profiles;
using namespace sim;
using namespace ui;

namespace {

std::string ReadLog() {
  std::string s;
  platform::ReadWholeFile(core::Core().PluginLog, s);
  return s;
}

class MenuStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::Core().PluginLog = ::testing::TempDir() + "menu_state_test.log";
    // Deleting the old log lets the finds below see only this test's lines.
    std::remove(core::Core().PluginLog.c_str());
    ui::Ui().PluginMenuState = ui::MenuState{};
    platform::host::ReleaseAllKeys();
  }
  void TearDown() override {
    core::Core().PluginLog.clear();
    profiles::Verified().ActiveMenuBinding = nullptr;
    platform::host::ReleaseAllKeys();
  }
  sim::SyntheticGame game{sim::Build::En10};
};

TEST_F(MenuStateTest, OpenAndCloseLogOnceAndSuppressHeldArrows) {
  platform::host::SetKeyDown(0x28, true);  // Down held while opening
  ui::SetMenuOpen(true);
  ui::SetMenuOpen(true);  // unchanged: nothing
  EXPECT_TRUE(ui::Ui().PluginMenuState.open);
  EXPECT_FALSE(ui::Ui().PluginMenuState.arrows[0].suppressedUntilReleased);
  // Only the arrow held while opening, here Down, waits for its release; the unheld one stays
  // live.
  EXPECT_TRUE(ui::Ui().PluginMenuState.arrows[1].suppressedUntilReleased);
  ui::SetMenuOpen(false);
  std::string log = ReadLog();
  EXPECT_NE(log.find(" Quorlatine menu opened\r\n"), std::string::npos);
  EXPECT_NE(log.find(" Quorlatine menu closed\r\n"), std::string::npos);
  // A second "opened" would mean the repeated SetMenuOpen(true) logged again.
  EXPECT_EQ(log.find("opened", log.find("opened") + 1), std::string::npos);
}

TEST_F(MenuStateTest, ClosingReleasesTheWalkingLockOfPadZero) {
  // Static, so the pointer stored in ActiveMenuBinding outlives the test body.
  static MenuBinding binding{};
  const uintptr_t getPad = game::Resolve(game::Sym::PadGetPad);
  profiles::Verified().ActiveMenuBinding = &binding;
  auto* pad = static_cast<uint8_t*>(game.Allocate(0x200));
  uint16_t controls = 0x31;
  std::memcpy(pad + ui::kPadDisablePlayerControlsOffset, &controls, 2);
  int asked = -1;
  game.RegisterFunction<void*(int32_t)>(getPad, [&](int32_t n) -> void* {
    asked = n;
    return pad;
  });
  ui::SetMenuOpen(true);
  ui::Ui().PluginMenuState.walkingLocked = true;
  ui::SetMenuOpen(false);
  std::memcpy(&controls, pad + ui::kPadDisablePlayerControlsOffset, 2);
  EXPECT_EQ(asked, 0);
  // Closing cleared only bit 0x10: 0x31 becomes 0x21, the other bits kept.
  EXPECT_EQ(controls, 0x21);
  EXPECT_FALSE(ui::Ui().PluginMenuState.walkingLocked);
}

}  // namespace
