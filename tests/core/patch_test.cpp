#include <gtest/gtest.h>

#include <vector>

#include "game/patch.h"
#include "platform/host/host_platform.h"
#include "platform/memory.h"
#include "sim/synthetic_game.h"

using namespace game;
using namespace sim;

using sim::Build;
using sim::SyntheticGame;

namespace {

uint32_t ProtectionAt(uintptr_t address) {
  platform::MemoryRegionInfo info;
  EXPECT_TRUE(platform::QueryMemory(address, info));
  return info.protect;
}

class PatchTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::host::ClearProtectCalls(); }
  SyntheticGame game{Build::Steam};
  // Code pages are execute-read, data pages read-write in the synthetic image;
  // the first two targets share a page.
  std::vector<game::PatchTarget> Targets() const {
    return {{0x58C36F, 5, 0}, {0x58C534, 5, 0}, {0x699DC0, 8, 0}, {0x60BA8E, 5, 0}};
  }
};

TEST_F(PatchTest, AllWritableThenRestoredLastFirst) {
  auto targets = Targets();
  ASSERT_TRUE(game::MakeTargetsWritable(targets));
  for (const auto& t : targets) EXPECT_EQ(ProtectionAt(t.address), platform::kPageExecuteReadWrite);
  EXPECT_EQ(targets[0].previousProtect, platform::kPageExecuteRead);
  // The second target's page was already changed by the first.
  EXPECT_EQ(targets[1].previousProtect, platform::kPageExecuteReadWrite);
  EXPECT_EQ(targets[2].previousProtect, platform::kPageReadWrite);
  game::RestoreTargetProtections(targets);
  EXPECT_EQ(ProtectionAt(0x58C36F), platform::kPageExecuteRead);
  EXPECT_EQ(ProtectionAt(0x699DC0), platform::kPageReadWrite);
  EXPECT_EQ(ProtectionAt(0x60BA8E), platform::kPageExecuteRead);
  const auto& calls = platform::host::ProtectCalls();
  ASSERT_EQ(calls.size(), 8u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(calls[4 + i].address, targets[3 - i].address);
}

TEST_F(PatchTest, FailureAtEachTargetRollsBackTheEarlierOnes) {
  for (size_t failAt = 0; failAt < 4; ++failAt) {
    platform::host::ClearProtectCalls();
    platform::host::FailProtectionChangeAfter(failAt);
    auto targets = Targets();
    size_t failed = 99;
    EXPECT_FALSE(game::MakeTargetsWritable(targets, &failed));
    platform::host::ClearProtectionFailures();
    EXPECT_EQ(failed, failAt);
    EXPECT_EQ(ProtectionAt(0x58C36F), platform::kPageExecuteRead) << failAt;
    EXPECT_EQ(ProtectionAt(0x699DC0), platform::kPageReadWrite) << failAt;
    EXPECT_EQ(ProtectionAt(0x60BA8E), platform::kPageExecuteRead) << failAt;
    // failAt changes, the failed attempt, then failAt restores in reverse.
    const auto& calls = platform::host::ProtectCalls();
    ASSERT_EQ(calls.size(), 2 * failAt + 1) << failAt;
    EXPECT_FALSE(calls[failAt].ok);
    for (size_t i = 0; i < failAt; ++i) {
      EXPECT_EQ(calls[failAt + 1 + i].address, targets[failAt - 1 - i].address);
      EXPECT_EQ(calls[failAt + 1 + i].newProtect, targets[failAt - 1 - i].previousProtect);
    }
  }
}

TEST_F(PatchTest, UncommittedTargetFails) {
  game.Uncommit(0x60B000, 0x1000);
  auto targets = Targets();
  size_t failed = 99;
  EXPECT_FALSE(game::MakeTargetsWritable(targets, &failed));
  EXPECT_EQ(failed, 3u);
  EXPECT_EQ(ProtectionAt(0x58C36F), platform::kPageExecuteRead);
}

TEST_F(PatchTest, CallDisplacementForwardAndBackward) {
  struct Case {
    uint32_t site, target, displacement;
  } cases[] = {
      {0x58C36F, 0x5675F0, 0xFFFDB27C},  // backward: negative displacement
      {0x401000, 0x401005, 0},
      {0x401000, 0x7E000010, 0x7DBFF00B},
      {0x10, 0x0, 0xFFFFFFEB},
  };
  for (const auto& c : cases) EXPECT_EQ(game::CallDisplacement(c.site, c.target), c.displacement) << std::hex << c.site;

  game.WriteCall(0x58C36F, 0x5675F0);
  game::PatchTarget t{0x58C36F, 5, 0};
  ASSERT_TRUE(game::MakeTargetsWritable({&t, 1}));
  game::WriteCallDisplacement(0x58C36F, 0x7E000010);
  game::RestoreTargetProtections({&t, 1});
  EXPECT_EQ(*game.At(0x58C36F), 0xE8);
  EXPECT_EQ(game.ReadU32(0x58C370), 0x7E000010u - 0x58C36Fu - 5u);
}

TEST_F(PatchTest, VtableSlotsKeepTheirNeighbours) {
  game.WriteU32(0x699DC0, 0x589900);
  game.WriteU32(0x699DC4, 0x5895C0);
  game.WriteU32(0x699DC8, 0x12345678);
  EXPECT_EQ(game::ReadVtableSlot(0x699D90, 13), 0x5895C0u);
  EXPECT_EQ(game::WriteVtableSlot(0x699D90, 13, 0x7E000020), 0x5895C0u);
  EXPECT_EQ(game.ReadU32(0x699DC0), 0x589900u);
  EXPECT_EQ(game.ReadU32(0x699DC4), 0x7E000020u);
  EXPECT_EQ(game.ReadU32(0x699DC8), 0x12345678u);
}

TEST_F(PatchTest, WriteCodeBytesAllOrNothing) {
  const uint8_t bytes[] = {0x90, 0x90, 0xC3};
  size_t flushes = platform::host::FlushCount();
  ASSERT_TRUE(game::WriteCodeBytes(0x5A0000, bytes, sizeof(bytes)));
  EXPECT_EQ(game.At(0x5A0000)[2], 0xC3);
  EXPECT_EQ(ProtectionAt(0x5A0000), platform::kPageExecuteRead);
  EXPECT_EQ(platform::host::FlushCount(), flushes + 1);

  game.FailProtection(0x5B0000);
  EXPECT_FALSE(game::WriteCodeBytes(0x5B0000, bytes, sizeof(bytes)));
  EXPECT_EQ(game.At(0x5B0000)[2], 0x00);
  EXPECT_EQ(platform::host::FlushCount(), flushes + 1);
}

}  // namespace
