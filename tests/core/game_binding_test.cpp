#include <gtest/gtest.h>

#include <vector>

#include "beat/dj_state.h"
#include "core/text_format.h"
#include "game/binding.h"
#include "game/variables.h"
#include "game/version.h"
#include "profiles/active_profile.h"
#include "sim/synthetic_game.h"
#include "ui/menu_game.h"

using synthetic::Build;
using synthetic::SyntheticGame;

TEST(TranslateSteamAddress, TableAndPassThrough) {
  EXPECT_EQ(TranslateSteamAddress(0x542690, true), 0x5427A0u);
  EXPECT_EQ(TranslateSteamAddress(0x542690, false), 0x542690u);
  EXPECT_EQ(TranslateSteamAddress(0x123456, true), 0x123456u);
  ASSERT_EQ(SteamAddressTable().size(), 35u);
  for (auto p : SteamAddressTable()) {
    EXPECT_EQ(TranslateSteamAddress(p.steam, true), p.retail);
    // A 1.0 EN address of the table is never itself a Steam key, so a second
    // translation leaves it alone.
    EXPECT_EQ(TranslateSteamAddress(p.retail, true), p.retail) << std::hex << p.retail;
  }
}

TEST(MatchBytePattern, WildcardsAndEmpty) {
  const int32_t pattern[] = {0x55, -1, 0xEC};
  const uint8_t a[] = {0x55, 0x8B, 0xEC}, b[] = {0x55, 0x00, 0xEC}, c[] = {0x56, 0x8B, 0xEC};
  EXPECT_TRUE(MatchBytePattern(a, pattern));
  EXPECT_TRUE(MatchBytePattern(b, pattern));
  EXPECT_FALSE(MatchBytePattern(c, pattern));
  EXPECT_TRUE(MatchBytePattern(c, {}));
  const int32_t tooBig[] = {0x155};
  const uint8_t d[] = {0x55};
  EXPECT_FALSE(MatchBytePattern(d, tooBig));
}

class ProbeTest : public ::testing::Test {
 protected:
  SyntheticGame game{Build::En10};
  static constexpr uintptr_t kRegion = 0x700000;
};

TEST_F(ProbeTest, CompareCommittedBytesStopsAtRegionEnd) {
  using namespace platform;
  game.SetRegion(kRegion, 0x1000, kMemCommit, kPageReadOnly);
  game.SetRegion(kRegion + 0x1000, 0x1000, kMemCommit, kPageReadWrite);
  uintptr_t tail = kRegion + 0x1000 - 4;
  game.Write(tail, {1, 2, 3, 4, 5, 6, 7, 8});
  const uint8_t eight[] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t four[] = {1, 2, 3, 4};
  EXPECT_FALSE(CompareCommittedBytes(game.At(tail), eight));
  EXPECT_TRUE(CompareCommittedBytes(game.At(tail), four));
  EXPECT_TRUE(CompareCommittedBytes(game.At(tail), {}));
  EXPECT_FALSE(CompareCommittedBytes(nullptr, {}));
  const uint8_t wrong[] = {1, 2, 3, 5};
  EXPECT_FALSE(CompareCommittedBytes(game.At(tail), wrong));
}

TEST_F(ProbeTest, CompareCommittedBytesRejectsGuardNoAccessAndReserved) {
  using namespace platform;
  const uint8_t zero[] = {0};
  struct Case {
    uint32_t state, protect;
    bool readable;
  } cases[] = {
      {kMemCommit, kPageReadOnly, true},
      {kMemCommit, kPageExecuteRead, true},
      {kMemCommit, kPageNoAccess, false},
      {kMemCommit, kPageReadWrite | kPageGuard, false},
      {kMemReserve, 0, false},
  };
  for (auto c : cases) {
    game.SetRegion(kRegion, 0x1000, c.state, c.protect);
    EXPECT_EQ(CompareCommittedBytes(game.At(kRegion), zero), c.readable) << c.state << " " << c.protect;
    EXPECT_EQ(IsMemoryRangeReadable(game.At(kRegion), 1), c.readable);
  }
}

TEST_F(ProbeTest, MatchBytesOrJumpAcceptsE9Only) {
  const uint8_t expected[] = {0x55, 0x8B, 0xEC};
  game.Write(kRegion, {0xE9, 0, 0, 0, 0});
  EXPECT_TRUE(MatchBytesOrJump(game.At(kRegion), expected));
  game.Write(kRegion, {0xE8, 0, 0, 0, 0});
  EXPECT_FALSE(MatchBytesOrJump(game.At(kRegion), expected));
  game.Write(kRegion, {0x55, 0x8B, 0xEC});
  EXPECT_TRUE(MatchBytesOrJump(game.At(kRegion), expected));
  game.Write(kRegion, {0xE9});
  game.Uncommit(kRegion, 0x1000);
  EXPECT_FALSE(MatchBytesOrJump(game.At(kRegion), expected));
  EXPECT_FALSE(MatchBytesOrJump(nullptr, expected));
}

TEST_F(ProbeTest, CallSiteProbes) {
  IsRetailExecutable = true;
  // The 1.0 EN counterpart of the Steam pair (0x542690 -> 0x5427A0).
  uintptr_t site = 0x450000;
  game.WriteCall(site, 0x5427A0);
  EXPECT_TRUE(SiteCallsTarget(site, 0x542690));  // Steam target, translated
  EXPECT_TRUE(SiteCallsTarget(site, 0x5427A0));
  EXPECT_FALSE(SiteCallsTarget(site, 0x542380));
  EXPECT_EQ(ResolveCallTarget(site), 0x5427A0u);
  const uint8_t call[] = {0xE8};
  EXPECT_TRUE(MatchGameBytes(site, call, 1));
  // A jump to the right target is no call.
  game.Write(site, {0xE9});
  EXPECT_FALSE(SiteCallsTarget(site, 0x542690));
  EXPECT_EQ(ResolveCallTarget(site), 0u);
  // A backward call wraps through the signed displacement.
  game.WriteCall(0x600000, 0x401000);
  EXPECT_EQ(ResolveCallTarget(0x600000), 0x401000u);
  IsRetailExecutable = false;
}

TEST_F(ProbeTest, RangeReadableAcrossRegions) {
  using namespace platform;
  game.SetRegion(kRegion, 0x1000, kMemCommit, kPageReadOnly);
  game.SetRegion(kRegion + 0x1000, 0x1000, kMemCommit, kPageExecuteRead);
  EXPECT_TRUE(IsMemoryRangeReadable(game.At(kRegion + 0x800), 0x1000));
  EXPECT_TRUE(IsPatchRangeReadable(game.At(kRegion + 0x800), 0x1000));
  game.Uncommit(kRegion + 0x1000, 0x1000);
  EXPECT_FALSE(IsMemoryRangeReadable(game.At(kRegion + 0x800), 0x1000));
  EXPECT_FALSE(IsPatchRangeReadable(game.At(kRegion + 0x800), 0x1000));
  EXPECT_TRUE(IsMemoryRangeReadable(game.At(kRegion + 0x800), 0x800));
  EXPECT_TRUE(IsMemoryRangeReadable(nullptr, 0));
  EXPECT_TRUE(IsPatchRangeReadable(nullptr, 0));
  // A range that wraps past the end of the address space is never readable.
  EXPECT_FALSE(IsMemoryRangeReadable(game.At(kRegion), SIZE_MAX));
  EXPECT_FALSE(IsPatchRangeReadable(game.At(kRegion), SIZE_MAX));
}

TEST_F(ProbeTest, GamePausedRules) {
  constexpr uintptr_t kUser = 0xA10B36, kCode = 0xA10B76;
  IsRetailExecutable = true;
  struct Case {
    uint8_t user, code, replay, cutscene;
    bool paused;
  } cases[] = {
      {0, 0, 0, 0, false}, {1, 0, 0, 0, true}, {1, 1, 1, 1, true}, {0, 1, 0, 0, true},
      {0, 1, 1, 0, false},  // replay plays
      {0, 1, 0, 1, false},  // cutscene runs
      {0, 0, 1, 1, false},
  };
  for (auto c : cases) {
    game.Write(kUser, {c.user});
    game.Write(kCode, {c.code});
    game.Write(kReplayModeRetail, {c.replay});
    game.Write(kCutsceneRunningRetail, {c.cutscene});
    EXPECT_EQ(IsGamePaused(), c.paused) << int(c.user) << int(c.code) << int(c.replay) << int(c.cutscene);
  }
  // Held: paused, or DJ mode without a live clock.
  game.Write(kUser, {0});
  game.Write(kCode, {0});
  DjMode = true;
  DjClockLive = false;
  EXPECT_TRUE(IsAnimationHeld());
  DjClockLive = true;
  EXPECT_FALSE(IsAnimationHeld());
  DjMode = false;
  DjClockLive = false;
  game.Write(kUser, {1});
  EXPECT_TRUE(IsAnimationHeld());
  IsRetailExecutable = false;
}

TEST(GamePaused, SteamReadsItsOwnFlags) {
  SyntheticGame steam(Build::Steam);
  EXPECT_FALSE(IsGamePaused());
  steam.Write(0xA0FB3F, {1});
  EXPECT_TRUE(IsGamePaused());
  steam.Write(0xA0FB3F, {0});
  steam.Write(0xA0FB80, {1});
  EXPECT_TRUE(IsGamePaused());
  steam.Write(kReplayModeSteam, {1});
  EXPECT_FALSE(IsGamePaused());
}

TEST_F(ProbeTest, MenuActiveNeedsBinding) {
  game.Write(0x869630 + kMenuActiveOffset, {1});
  ActiveMenuBinding = nullptr;
  EXPECT_FALSE(IsGameMenuActive());
  static int fakeBinding;
  ActiveMenuBinding = reinterpret_cast<const MenuBinding*>(&fakeBinding);
  EXPECT_TRUE(IsGameMenuActive());
  game.Write(0x869630 + kMenuActiveOffset, {0});
  EXPECT_FALSE(IsGameMenuActive());
  ActiveMenuBinding = nullptr;
}

TEST(HexFormat, Formats) {
  EXPECT_EQ(FormatHex32Lower(0x1A2B), "00001a2b");
  EXPECT_EQ(FormatHex(0x1A2B), "0x1A2B");
  EXPECT_EQ(FormatHex32(0x1A2B), "00001A2B");
  EXPECT_EQ(FormatHex32(0xFFFFFFFF), "FFFFFFFF");
}
