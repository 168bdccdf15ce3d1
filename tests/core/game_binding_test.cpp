/*
 * Tests the game-binding probes: Steam-to-retail address translation, byte-pattern matching,
 * memory-readability queries against the synthetic game's region map, call-site decoding, the
 * pause and menu flags, hex formatting and the per-frame readability cache. ProbeTest builds a 1.0
 * EN SyntheticGame whose regions the probes consult. Tests that change profiles::Verified() or
 * beat::Beat() set the fields back at the end because that state outlives the test. The cache
 * tests count host memory queries to show when a stored verdict is reused and when the system is
 * asked again.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "beat/dj_state.h"
#include "beat/state.h"
#include "core/text_format.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/readable_frame.h"
#include "game/version.h"
#include "platform/host/host_platform.h"
#include "profiles/verified_build.h"
#include "sim/synthetic_game.h"
#include "ui/menu_game.h"

using namespace beat;
using namespace core;
using namespace game;
using namespace profiles;
using namespace sim;
using namespace ui;

using sim::Build;
using sim::SyntheticGame;

// Translation happens only when the flag is true. An address that is not a Steam key in the
// 35-pair table passes through unchanged.
TEST(TranslateSteamAddress, TableAndPassThrough) {
  EXPECT_EQ(game::TranslateSteamAddress(0x542690, true), 0x5427A0u);
  EXPECT_EQ(game::TranslateSteamAddress(0x542690, false), 0x542690u);
  EXPECT_EQ(game::TranslateSteamAddress(0x123456, true), 0x123456u);
  ASSERT_EQ(game::SteamAddressTable().size(), 35u);
  for (auto p : game::SteamAddressTable()) {
    EXPECT_EQ(game::TranslateSteamAddress(p.steam, true), p.retail);
    // A 1.0 EN address of the table is never itself a Steam key, so a second
    // translation leaves it alone.
    EXPECT_EQ(game::TranslateSteamAddress(p.retail, true), p.retail) << std::hex << p.retail;
  }
}

// -1 is a wildcard, an empty pattern matches anything, and a value above 0xFF can never equal a
// byte.
TEST(MatchBytePattern, WildcardsAndEmpty) {
  const int32_t pattern[] = {0x55, -1, 0xEC};
  const uint8_t a[] = {0x55, 0x8B, 0xEC}, b[] = {0x55, 0x00, 0xEC}, c[] = {0x56, 0x8B, 0xEC};
  EXPECT_TRUE(game::MatchBytePattern(a, pattern));
  EXPECT_TRUE(game::MatchBytePattern(b, pattern));
  EXPECT_FALSE(game::MatchBytePattern(c, pattern));
  EXPECT_TRUE(game::MatchBytePattern(c, {}));
  const int32_t tooBig[] = {0x155};
  const uint8_t d[] = {0x55};
  EXPECT_FALSE(game::MatchBytePattern(d, tooBig));
}

class ProbeTest : public ::testing::Test {
 protected:
  SyntheticGame game{Build::En10};
  static constexpr uintptr_t kRegion = 0x700000;
};

// The comparison stays within the region of its address. Eight bytes starting four before the end
// fail even though the next region is readable. An empty span is true for a real pointer and false
// for null.
TEST_F(ProbeTest, CompareCommittedBytesStopsAtRegionEnd) {
  using namespace platform;
  game.SetRegion(kRegion, 0x1000, kMemCommit, kPageReadOnly);
  game.SetRegion(kRegion + 0x1000, 0x1000, kMemCommit, kPageReadWrite);
  uintptr_t tail = kRegion + 0x1000 - 4;
  game.Write(tail, {1, 2, 3, 4, 5, 6, 7, 8});
  const uint8_t eight[] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t four[] = {1, 2, 3, 4};
  EXPECT_FALSE(game::CompareCommittedBytes(game.At(tail), eight));
  EXPECT_TRUE(game::CompareCommittedBytes(game.At(tail), four));
  EXPECT_TRUE(game::CompareCommittedBytes(game.At(tail), {}));
  EXPECT_FALSE(game::CompareCommittedBytes(nullptr, {}));
  const uint8_t wrong[] = {1, 2, 3, 5};
  EXPECT_FALSE(game::CompareCommittedBytes(game.At(tail), wrong));
}

// Only committed pages without guard or no-access count as readable, and reserved pages never do.
// All three probes must agree on each case.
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
    EXPECT_EQ(game::CompareCommittedBytes(game.At(kRegion), zero), c.readable) << c.state << " " << c.protect;
    EXPECT_EQ(game::IsMemoryRangeReadable(game.At(kRegion), 1), c.readable);
    EXPECT_EQ(game::IsReadableMemory(game.At(kRegion), 1), c.readable);
  }
}

// One region query: the bytes must all lie in the region of the address,
// even when the next region is readable too.
TEST_F(ProbeTest, IsReadableMemoryAsksOneRegion) {
  using namespace platform;
  // IsReadableMemory asks about one region, so 4 tail bytes pass and 5 fail. IsMemoryRangeReadable
  // walks into the next region and accepts 5.
  game.SetRegion(kRegion, 0x1000, kMemCommit, kPageReadOnly);
  game.SetRegion(kRegion + 0x1000, 0x1000, kMemCommit, kPageReadWrite);
  const uint8_t* tail = game.At(kRegion + 0x1000 - 4);
  EXPECT_TRUE(game::IsReadableMemory(tail, 4));
  EXPECT_FALSE(game::IsReadableMemory(tail, 5));
  EXPECT_TRUE(game::IsMemoryRangeReadable(tail, 5));
  EXPECT_TRUE(game::IsReadableMemory(game.At(kRegion + 0x800), 0));
  EXPECT_FALSE(game::IsReadableMemory(nullptr, 0));
  EXPECT_FALSE(game::IsReadableMemory(nullptr, 4));
}

// An E9 jump at the start is accepted in place of the expected bytes, an E8 call is not. An
// unreadable first byte or null gives false.
TEST_F(ProbeTest, MatchBytesOrJumpAcceptsE9Only) {
  const uint8_t expected[] = {0x55, 0x8B, 0xEC};
  game.Write(kRegion, {0xE9, 0, 0, 0, 0});
  EXPECT_TRUE(game::MatchBytesOrJump(game.At(kRegion), expected));
  game.Write(kRegion, {0xE8, 0, 0, 0, 0});
  EXPECT_FALSE(game::MatchBytesOrJump(game.At(kRegion), expected));
  game.Write(kRegion, {0x55, 0x8B, 0xEC});
  EXPECT_TRUE(game::MatchBytesOrJump(game.At(kRegion), expected));
  game.Write(kRegion, {0xE9});
  game.Uncommit(kRegion, 0x1000);
  EXPECT_FALSE(game::MatchBytesOrJump(game.At(kRegion), expected));
  EXPECT_FALSE(game::MatchBytesOrJump(nullptr, expected));
}

// With the retail flag set, a Steam target is translated before comparing, so 0x542690 matches a
// call to 0x5427A0.
TEST_F(ProbeTest, CallSiteProbes) {
  profiles::Verified().IsRetailExecutable = true;
  // The 1.0 EN counterpart of the Steam pair (0x542690 -> 0x5427A0).
  uintptr_t site = 0x450000;
  game.WriteCall(site, 0x5427A0);
  EXPECT_TRUE(game::SiteCallsTarget(site, 0x542690));  // Steam target, translated
  EXPECT_TRUE(game::SiteCallsTarget(site, 0x5427A0));
  EXPECT_FALSE(game::SiteCallsTarget(site, 0x542380));
  EXPECT_EQ(game::ResolveCallTarget(site), 0x5427A0u);
  const uint8_t call[] = {0xE8};
  EXPECT_TRUE(game::MatchGameBytes(site, call, 1));
  // A jump to the right target is no call.
  game.Write(site, {0xE9});
  EXPECT_FALSE(game::SiteCallsTarget(site, 0x542690));
  EXPECT_EQ(game::ResolveCallTarget(site), 0u);
  // A backward call wraps through the signed displacement.
  game.WriteCall(0x600000, 0x401000);
  // The displacement is 0x401000 - (0x600000 + 5) = -0x1FF005, stored as 0xFFE00FFB. Adding it to
  // 0x600005 wraps back to 0x401000.
  EXPECT_EQ(game::ResolveCallTarget(0x600000), 0x401000u);
  profiles::Verified().IsRetailExecutable = false;
}

// Both range probes walk across regions. Uncommitting the second page fails the full range, but
// the half inside the first page still passes.
TEST_F(ProbeTest, RangeReadableAcrossRegions) {
  using namespace platform;
  game.SetRegion(kRegion, 0x1000, kMemCommit, kPageReadOnly);
  game.SetRegion(kRegion + 0x1000, 0x1000, kMemCommit, kPageExecuteRead);
  EXPECT_TRUE(game::IsMemoryRangeReadable(game.At(kRegion + 0x800), 0x1000));
  EXPECT_TRUE(game::IsPatchRangeReadable(game.At(kRegion + 0x800), 0x1000));
  game.Uncommit(kRegion + 0x1000, 0x1000);
  EXPECT_FALSE(game::IsMemoryRangeReadable(game.At(kRegion + 0x800), 0x1000));
  EXPECT_FALSE(game::IsPatchRangeReadable(game.At(kRegion + 0x800), 0x1000));
  EXPECT_TRUE(game::IsMemoryRangeReadable(game.At(kRegion + 0x800), 0x800));
  EXPECT_TRUE(game::IsMemoryRangeReadable(nullptr, 0));
  EXPECT_TRUE(game::IsPatchRangeReadable(nullptr, 0));
  // A range that wraps past the end of the address space is never readable.
  EXPECT_FALSE(game::IsMemoryRangeReadable(game.At(kRegion), SIZE_MAX));
  EXPECT_FALSE(game::IsPatchRangeReadable(game.At(kRegion), SIZE_MAX));
}

// The user flag pauses on its own, whatever replay or cutscene show. The code flag pauses only
// while neither replay nor cutscene is set.
TEST_F(ProbeTest, GamePausedRules) {
  constexpr uintptr_t kUser = 0xA10B36, kCode = 0xA10B76;
  profiles::Verified().IsRetailExecutable = true;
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
    game.Write(game::En10(game::Sym::ReplayMode), {c.replay});
    game.Write(game::En10(game::Sym::CutsceneRunning), {c.cutscene});
    EXPECT_EQ(game::IsGamePaused(), c.paused) << int(c.user) << int(c.code) << int(c.replay) << int(c.cutscene);
  }
  // Held: paused, or DJ mode without a live clock.
  game.Write(kUser, {0});
  game.Write(kCode, {0});
  beat::Beat().DjMode = true;
  beat::Beat().DjClockLive = false;
  EXPECT_TRUE(beat::IsAnimationHeld());
  beat::Beat().DjClockLive = true;
  EXPECT_FALSE(beat::IsAnimationHeld());
  beat::Beat().DjMode = false;
  beat::Beat().DjClockLive = false;
  game.Write(kUser, {1});
  EXPECT_TRUE(beat::IsAnimationHeld());
  profiles::Verified().IsRetailExecutable = false;
}

// The Steam build reads its own addresses. The second flag pauses alone until Steam's replay mode
// is set, as the retail code flag does.
TEST(GamePaused, SteamReadsItsOwnFlags) {
  SyntheticGame steam(Build::Steam);
  EXPECT_FALSE(game::IsGamePaused());
  steam.Write(0xA0FB3F, {1});
  EXPECT_TRUE(game::IsGamePaused());
  steam.Write(0xA0FB3F, {0});
  steam.Write(0xA0FB80, {1});
  EXPECT_TRUE(game::IsGamePaused());
  steam.Write(game::Steam(game::Sym::ReplayMode), {1});
  EXPECT_FALSE(game::IsGamePaused());
}

// The menu byte is reported only while a menu binding is set. Here the binding points at a plain
// int.
TEST_F(ProbeTest, MenuActiveNeedsBinding) {
  game.Write(0x869630 + game::kMenuActiveOffset, {1});
  profiles::Verified().ActiveMenuBinding = nullptr;
  EXPECT_FALSE(ui::IsGameMenuActive());
  static int fakeBinding;
  profiles::Verified().ActiveMenuBinding = reinterpret_cast<const profiles::MenuBinding*>(&fakeBinding);
  EXPECT_TRUE(ui::IsGameMenuActive());
  game.Write(0x869630 + game::kMenuActiveOffset, {0});
  EXPECT_FALSE(ui::IsGameMenuActive());
  profiles::Verified().ActiveMenuBinding = nullptr;
}

// Lowercase and uppercase give eight padded digits, while FormatHex gives "0x" and no padding.
TEST(HexFormat, Formats) {
  EXPECT_EQ(core::FormatHex32Lower(0x1A2B), "00001a2b");
  EXPECT_EQ(core::FormatHex(0x1A2B), "0x1A2B");
  EXPECT_EQ(core::FormatHex32(0x1A2B), "00001A2B");
  EXPECT_EQ(core::FormatHex32(0xFFFFFFFF), "FFFFFFFF");
}

// Inside a frame scope a readable region is asked about once; memory that
// was not readable is asked about again (the game may commit it during the
// frame); the next frame asks afresh, and outside a scope every test asks.
TEST_F(ProbeTest, FrameScopeAsksOncePerReadableRegionAndFrame) {
  using namespace platform;
  game.SetRegion(kRegion, 0x2000, kMemCommit, kPageReadWrite);
  game.Uncommit(kRegion + 0x2000, 0x1000);
  game::ReadableFrameCache cache;
  auto queries = [last = platform::host::MemoryQueryCount()]() mutable {
    const uint64_t now = platform::host::MemoryQueryCount();
    const uint64_t made = now - last;
    last = now;
    return made;
  };
  {
    const game::ReadableFrameScope frame(cache, 1);
    EXPECT_TRUE(game::IsMemoryRangeReadable(game.At(kRegion), 4));
    EXPECT_TRUE(game::IsReadableMemory(game.At(kRegion + 0x1800), 0x800));
    EXPECT_FALSE(game::IsReadableMemory(game.At(kRegion + 0x1800), 0x801)) << "the region still ends where it did";
    EXPECT_TRUE(game::IsPatchRangeReadable(game.At(kRegion + 0x100), 0x100));
    // The four readable checks all fall in one region, so one query serves them, and the 0x801
    // check still fails at the cached region end.
    EXPECT_EQ(queries(), 1u);
    EXPECT_FALSE(game::IsReadableMemory(game.At(kRegion + 0x2000), 4));
    EXPECT_FALSE(game::IsReadableMemory(game.At(kRegion + 0x2000), 4));
    // An unreadable verdict is not stored, so the same check is asked twice.
    EXPECT_EQ(queries(), 2u);
    game.SetRegion(kRegion + 0x2000, 0x1000, kMemCommit, kPageReadOnly);
    EXPECT_TRUE(game::IsReadableMemory(game.At(kRegion + 0x2000), 4)) << "committed during the frame";
    // Discards the query made for the newly committed page, so the next count starts from zero.
    queries();
  }
  // The first page goes away, but the next scope reuses frame number 1, so the cache answers true
  // without asking.
  game.Uncommit(kRegion, 0x1000);
  {
    const game::ReadableFrameScope frame(cache, 1);
    EXPECT_TRUE(game::IsReadableMemory(game.At(kRegion), 4)) << "the same frame keeps its verdict";
    EXPECT_EQ(queries(), 0u);
  }
  {
    // A new frame number asks the system afresh and now sees the page as unreadable.
    const game::ReadableFrameScope frame(cache, 2);
    EXPECT_FALSE(game::IsReadableMemory(game.At(kRegion), 4));
    EXPECT_EQ(queries(), 1u);
  }
  // Outside any scope every check queries, giving two queries for two checks.
  EXPECT_FALSE(game::IsReadableMemory(game.At(kRegion), 4));
  EXPECT_TRUE(game::IsReadableMemory(game.At(kRegion + 0x1000), 4));
  EXPECT_EQ(queries(), 2u);
}

// Another thread's tests ask the system while the game thread holds a scope.
TEST_F(ProbeTest, FrameScopeServesOnlyItsThread) {
  using namespace platform;
  // The scope belongs to this thread. The other thread sees the uncommitted page as unreadable,
  // while this thread keeps its cached true.
  game.SetRegion(kRegion, 0x1000, kMemCommit, kPageReadWrite);
  game::ReadableFrameCache cache;
  const game::ReadableFrameScope frame(cache, 7);
  EXPECT_TRUE(game::IsReadableMemory(game.At(kRegion), 4));
  game.Uncommit(kRegion, 0x1000);
  bool elsewhere = true;
  std::thread other([&] { elsewhere = game::IsReadableMemory(game.At(kRegion), 4); });
  other.join();
  EXPECT_FALSE(elsewhere);
  EXPECT_TRUE(game::IsReadableMemory(game.At(kRegion), 4));
}
