/*
 * Tests game::PatchPlan and the patch helpers against a SyntheticGame image of Build::Steam. A
 * plan gathers protected regions and writes (vtable slots, call displacements, byte runs). Apply
 * makes each region writable in the order it was added, writes, then restores protections
 * last-first; a refused change rolls back the earlier ones before anything is written. SetUp
 * clears the host's log of protection calls, so each test counts only its own calls. The host's
 * fault switches (FailProtectionChangeAfter, FailProtection, Uncommit) drive the failure paths,
 * and later tests cover Undo, Reattach by group and the CanMakeWritable probe.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/code.h"
#include "game/patch.h"
#include "platform/host/host_platform.h"
#include "platform/memory.h"
#include "sim/synthetic_game.h"

using namespace game;
using namespace sim;

using sim::Build;
using sim::SyntheticGame;

namespace {

// Reads the current protection of the page holding the address through the platform query. A
// failed query is only a nonfatal expectation, so the calling test goes on.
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
  // the first two regions share a page.
  static constexpr uintptr_t kRegions[4] = {0x58C36F, 0x58C534, 0x699DC0, 0x60BA8E};
  // Paired with kRegions by index; the third region spans 8 bytes, the others 5.
  static constexpr uint32_t kLengths[4] = {5, 5, 8, 5};
  // Builds a fresh plan that only protects the four regions, in index order. Apply makes them
  // writable in that order and restores them in the reverse order, which the tests below check
  // through the host's call log.
  game::PatchPlan Plan() const {
    game::PatchPlan plan;
    for (size_t i = 0; i < 4; ++i) plan.Protect(kRegions[i], kLengths[i]);
    return plan;
  }
};

// Region 1 records execute-read-write as its previous protection because region 0's change already
// covered its page. Restoring last-first puts region 1's value back first and region 0's
// execute-read after it; restoring first-first would leave that shared page writable.
TEST_F(PatchTest, AllWritableThenRestoredLastFirst) {
  game::PatchPlan plan = Plan();
  ASSERT_TRUE(plan.Apply());
  EXPECT_EQ(plan.Region(0).previousProtect, platform::kPageExecuteRead);
  // The second region's page was already changed by the first.
  EXPECT_EQ(plan.Region(1).previousProtect, platform::kPageExecuteReadWrite);
  EXPECT_EQ(plan.Region(2).previousProtect, platform::kPageReadWrite);
  EXPECT_EQ(ProtectionAt(0x58C36F), platform::kPageExecuteRead);
  EXPECT_EQ(ProtectionAt(0x699DC0), platform::kPageReadWrite);
  EXPECT_EQ(ProtectionAt(0x60BA8E), platform::kPageExecuteRead);
  const auto& calls = platform::host::ProtectCalls();
  // Four changes to execute-read-write in region order, then four restores from region 3 down to
  // region 0.
  ASSERT_EQ(calls.size(), 8u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(calls[i].newProtect, platform::kPageExecuteReadWrite);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(calls[4 + i].address, kRegions[3 - i]);
}

// FailProtectionChangeAfter(failAt) lets failAt changes pass and refuses the next one. The vtable
// slot at 0x699D90 + 12*4 = 0x699DC0 must keep its old value, since nothing is written until every
// region is writable.
TEST_F(PatchTest, FailureAtEachRegionRollsBackTheEarlierOnesAndWritesNothing) {
  for (size_t failAt = 0; failAt < 4; ++failAt) {
    platform::host::ClearProtectCalls();
    platform::host::FailProtectionChangeAfter(failAt);
    game.WriteU32(0x699DC0, 0x589900);
    game::PatchPlan plan = Plan();
    plan.AddVtableSlot(0x699D90, 12, 0x7E000020);
    // 99 is no region index, so an Apply that never set the out-parameter fails the check below.
    size_t failed = 99;
    EXPECT_FALSE(plan.Apply(&failed));
    platform::host::ClearProtectionFailures();
    EXPECT_EQ(failed, failAt);
    EXPECT_EQ(game.ReadU32(0x699DC0), 0x589900u) << failAt;
    EXPECT_EQ(ProtectionAt(0x58C36F), platform::kPageExecuteRead) << failAt;
    EXPECT_EQ(ProtectionAt(0x699DC0), platform::kPageReadWrite) << failAt;
    EXPECT_EQ(ProtectionAt(0x60BA8E), platform::kPageExecuteRead) << failAt;
    // failAt changes, the failed attempt, then failAt restores in reverse.
    const auto& calls = platform::host::ProtectCalls();
    // For example, failAt = 2 gives the changes for regions 0 and 1, the refused attempt on region
    // 2 at index 2, then the restores of regions 1 and 0: 2*2+1 = 5 calls.
    ASSERT_EQ(calls.size(), 2 * failAt + 1) << failAt;
    EXPECT_FALSE(calls[failAt].ok);
    for (size_t i = 0; i < failAt; ++i) {
      // Restore i goes to region failAt-1-i with the protection that region recorded, so the
      // rollback runs in reverse.
      EXPECT_EQ(calls[failAt + 1 + i].address, kRegions[failAt - 1 - i]);
      EXPECT_EQ(calls[failAt + 1 + i].newProtect, plan.Region(failAt - 1 - i).previousProtect);
    }
  }
}

// Uncommitting the page from 0x60B000 takes in region 3 at 0x60BA8E, so Apply stops at index 3 and
// rolls back regions 0 to 2.
TEST_F(PatchTest, UncommittedRegionFails) {
  game.Uncommit(0x60B000, 0x1000);
  game::PatchPlan plan = Plan();
  size_t failed = 99;
  EXPECT_FALSE(plan.Apply(&failed));
  EXPECT_EQ(failed, 3u);
  EXPECT_EQ(ProtectionAt(0x58C36F), platform::kPageExecuteRead);
}

// The displacement is target - site - 5, taken modulo 2^32: 0x401005 - 0x401000 - 5 = 0, and 0x0 -
// 0x10 - 5 = -21 = 0xFFFFFFEB. CallDestination inverts it, so every case round-trips.
TEST_F(PatchTest, CallDisplacementForwardAndBackward) {
  struct Case {
    uint32_t site, target, displacement;
  } cases[] = {
      {0x58C36F, 0x5675F0, 0xFFFDB27C},  // backward: negative displacement
      {0x401000, 0x401005, 0},
      {0x401000, 0x7E000010, 0x7DBFF00B},
      {0x10, 0x0, 0xFFFFFFEB},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(game::CallDisplacement(c.site, c.target), c.displacement) << std::hex << c.site;
    EXPECT_EQ(game::CallDestination(c.site, c.displacement), c.target) << std::hex << c.site;
  }

  // A real call written first gives AddCall an existing destination to report through original.
  game.WriteCall(0x58C36F, 0x5675F0);
  game::GameAddr original = 0;
  game::PatchPlan plan;
  plan.AddCall(0x58C36F, 0x7E000010, &original);
  ASSERT_TRUE(plan.Apply());
  EXPECT_EQ(original, 0x5675F0u);
  // The E8 byte stays and only the four displacement bytes after it change; the page is back to
  // execute-read after Apply.
  EXPECT_EQ(*game.At(0x58C36F), 0xE8);
  EXPECT_EQ(game.ReadU32(0x58C370), 0x7E000010u - 0x58C36Fu - 5u);
  EXPECT_EQ(game::CallDestinationOf(0x58C36F, game.At(0x58C36F)), 0x7E000010u);
  EXPECT_EQ(ProtectionAt(0x58C36F), platform::kPageExecuteRead);
}

// Slot 13 lies at 0x699D90 + 13*4 = 0x699DC4; the values at its two neighbours prove that exactly
// four bytes change.
TEST_F(PatchTest, VtableSlotsKeepTheirNeighbours) {
  game.WriteU32(0x699DC0, 0x589900);
  game.WriteU32(0x699DC4, 0x5895C0);
  game.WriteU32(0x699DC8, 0x12345678);
  EXPECT_EQ(game::ReadVtableSlot(0x699D90, 13), 0x5895C0u);
  game::GameAddr original = 0;
  game::PatchPlan plan;
  plan.AddVtableSlot(0x699D90, 13, 0x7E000020, &original);
  ASSERT_TRUE(plan.Apply());
  EXPECT_EQ(original, 0x5895C0u);
  EXPECT_EQ(game.ReadU32(0x699DC0), 0x589900u);
  EXPECT_EQ(game.ReadU32(0x699DC4), 0x7E000020u);
  EXPECT_EQ(game.ReadU32(0x699DC8), 0x12345678u);
}

// A successful write raises the host's flush count by exactly one. A refused protection change
// writes nothing and adds no flush.
TEST_F(PatchTest, BytesAllOrNothing) {
  const uint8_t bytes[] = {0x90, 0x90, 0xC3};
  size_t flushes = platform::host::FlushCount();
  ASSERT_TRUE(game::ApplyBytesNow(0x5A0000, bytes, sizeof(bytes)));
  EXPECT_EQ(game.At(0x5A0000)[2], 0xC3);
  EXPECT_EQ(ProtectionAt(0x5A0000), platform::kPageExecuteRead);
  EXPECT_EQ(platform::host::FlushCount(), flushes + 1);

  game.FailProtection(0x5B0000);
  EXPECT_FALSE(game::ApplyBytesNow(0x5B0000, bytes, sizeof(bytes)));
  EXPECT_EQ(game.At(0x5B0000)[2], 0x00);
  EXPECT_EQ(platform::host::FlushCount(), flushes + 1);

  // One byte over kMaxPatchBytes: it is refused before memory is touched, so the earlier 0xC3
  // stays.
  const uint8_t tooMany[game::kMaxPatchBytes + 1] = {};
  EXPECT_FALSE(game::ApplyBytesNow(0x5A0000, tooMany, sizeof(tooMany)));
  EXPECT_EQ(game.At(0x5A0000)[2], 0xC3);
}

// Each kind of entry comes back: the slot value, the call's destination, the byte run (its third
// byte is 3 again) and the data page's protection.
TEST_F(PatchTest, UndoPutsBackWhatApplyReplaced) {
  game.WriteU32(0x699DC0, 0x589900);
  game.WriteCall(0x58C36F, 0x5675F0);
  game.Write(0x5A0000, {1, 2, 3});
  game::PatchPlan plan;
  plan.AddVtableSlot(0x699D90, 12, 0x7E000020);
  plan.AddCall(0x58C36F, 0x7E000010);
  const uint8_t bytes[] = {0x90, 0x90, 0xC3};
  ASSERT_TRUE(plan.AddBytes(0x5A0000, bytes, sizeof(bytes)));
  ASSERT_TRUE(plan.Apply());
  ASSERT_TRUE(plan.Undo());
  EXPECT_EQ(game.ReadU32(0x699DC0), 0x589900u);
  EXPECT_EQ(game::CallDestinationOf(0x58C36F, game.At(0x58C36F)), 0x5675F0u);
  EXPECT_EQ(game.At(0x5A0000)[2], 3);
  EXPECT_EQ(ProtectionAt(0x699DC0), platform::kPageReadWrite);
}

// The last AddVtableSlot argument is a group. Reattach(g) rechecks only group g, rewrites each
// slot that no longer holds the plan's hook, stores the value it found there as the new original,
// and returns how many slots it rewrote. Right after Apply nothing differs, so it returns 0.
TEST_F(PatchTest, ReattachRewritesOnlyReplacedRecordsOfTheGroup) {
  game.WriteU32(0x699DC0, 0x589900);
  game.WriteU32(0x699DC4, 0x5895C0);
  game.WriteU32(0x69A0E4, 0x5A53A0);
  game::GameAddr originals[3] = {};
  game::PatchPlan plan;
  plan.Protect(0x699DC0, 8);
  plan.AddVtableSlot(0x699D90, 12, 0x7E000020, &originals[0], 1);
  plan.AddVtableSlot(0x699D90, 13, 0x7E000024, &originals[1], 1);
  plan.AddVtableSlot(0x69A0B4, 12, 0x7E000020, &originals[2], 2);
  ASSERT_TRUE(plan.Apply());
  EXPECT_EQ(plan.Reattach(1), 0u);

  // Another module puts its own entries over slot 13 of the first class and
  // the slot of the second.
  game.WriteU32(0x699DC4, 0x7F000000);
  game.WriteU32(0x69A0E4, 0x7F000004);
  platform::host::ClearProtectCalls();
  EXPECT_EQ(plan.Reattach(1), 1u);
  EXPECT_EQ(game.ReadU32(0x699DC4), 0x7E000024u);
  EXPECT_EQ(originals[1], 0x7F000000u);
  EXPECT_EQ(originals[0], 0x589900u);
  EXPECT_EQ(game.ReadU32(0x69A0E4), 0x7F000004u);  // another group: left alone
  // The one region of the group, made writable and put back.
  ASSERT_EQ(platform::host::ProtectCalls().size(), 2u);
  // The one 8-byte region at 0x699DC0 covers both group-1 slots, so there is one change and one
  // restore.
  EXPECT_EQ(platform::host::ProtectCalls()[0].address, 0x699DC0u);

  game.WriteU32(0x699DC4, 0x7F000008);
  // With the protection change refused, Reattach rewrites nothing, returns 0 and leaves the
  // foreign entry in place.
  game.FailProtection(0x699DC0);
  EXPECT_EQ(plan.Reattach(1), 0u);
  EXPECT_EQ(game.ReadU32(0x699DC4), 0x7F000008u);
}

}  // namespace

namespace {

// A probe changes the region to execute-read-write and puts the old protection back, writing
// nothing, so two probes log four calls. A refused change or an uncommitted page makes the probe
// return false.
TEST_F(PatchTest, CanMakeWritableProbesWithoutWriting) {
  const uint32_t before = game.ReadU32(0x699DC0);
  EXPECT_TRUE(game::CanMakeWritable(0x699DC0, 4));
  EXPECT_TRUE(game::CanMakeWritable(0x58C36F, 5));
  // Changed and put back, nothing written.
  EXPECT_EQ(ProtectionAt(0x699DC0), platform::kPageReadWrite);
  EXPECT_EQ(ProtectionAt(0x58C36F), platform::kPageExecuteRead);
  EXPECT_EQ(game.ReadU32(0x699DC0), before);
  const auto& calls = platform::host::ProtectCalls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].newProtect, platform::kPageExecuteReadWrite);
  EXPECT_EQ(calls[1].newProtect, platform::kPageReadWrite);

  platform::host::FailProtectionAt(0x699DC0);
  EXPECT_FALSE(game::CanMakeWritable(0x699DC0, 4));
  platform::host::ClearProtectionFailures();
  EXPECT_FALSE(game::CanMakeWritable(0x7FFF0000, 4)) << "uncommitted";
}

}  // namespace
