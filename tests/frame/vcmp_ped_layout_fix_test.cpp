/*
 * Exercises the VC:MP ped layout fix at two levels on a synthetic 1.0 EN game image. EngineTest
 * feeds small operand tables to ApplyOperandPatches and checks its one-line report, its undo log,
 * and that memory changes only at logged operands, including a byte-exact rollback when a
 * protection change fails. Separate tests pin the state names, the report tail and the shape of
 * the built-in tables. DriverTest runs UpdateVcmpPedLayoutFix call by call against an ini file and
 * a synthetic vcmp-game.dll, checking switches, module identity, the retry schedule, and that each
 * outcome is logged once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/config.h"
#include "compat/state.h"
#include "compat/vcmp_ped_layout_fix.h"
#include "core/log.h"
#include "core/state.h"
#include "platform/files.h"
#include "platform/host/host_platform.h"
#include "platform/host/system_host.h"
#include "platform/memory.h"
#include "sim/synthetic_game.h"
#include "sim/synthetic_modules.h"
#include "tests/support/fresh_plugin.h"
#include "tests/support/plugin_state.h"

using namespace app;
using namespace compat;
using namespace core;
using namespace sim;

using sim::Build;
using sim::SyntheticGame;
using testing_support::AfterTick;

namespace {

// Four corrections, one per class, with the three instruction lengths of the
// real table, in the game's code pages.
const std::array<compat::OperandPatch, 4> kRows = {{
    {0x500000, 10, 2, compat::kOperandMissed, 0x574, {0xC7, 0x85, 0x68, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {0x500010, 6, 2, compat::kOperandVcmpWrong, 0x574, {0x8B, 0xB3, 0x78, 0x05, 0x00, 0x00}},
    {0x500020, 7, 3, compat::kOperandVcmpStack, 0x284, {0xFF, 0xB4, 0x24, 0x90, 0x05, 0x00, 0x00}},
    {0x501FFE, 6, 2, compat::kOperandVcmpBranch, 0x282, {0x0F, 0x85, 0x8E, 0x05, 0x00, 0x00}},  // across a page
}};

// Each probe is a 16-bit value with two states 0x30C apart: in the first two the third field is
// the second plus 0x30C, in the last the reverse. The third probe sits at 0x511020 so that
// uncommitting its page hides only that probe.
const std::array<compat::OperandProbe, 3> kProbes = {{
    {0x510000, 0x260, 0x56C}, {0x510010, 0x282, 0x58E}, {0x511020, 0x56C, 0x260},  // a page of its own
}};

// Chooses which of each probe's two values LayOut writes: the value VC:MP's relocation leaves, or
// the game's own.
enum class Probes { Vcmp, Stock };

// Holds one synthetic game plus mutable copies of the tables, so a case can break one row or probe
// without touching the constants.
class EngineTest : public ::testing::Test {
 protected:
  // Copies the constant tables afresh; the case loops call it again before each case so that edits
  // from the previous case's prepare step are dropped.
  void SetUp() override {
    rows_.assign(kRows.begin(), kRows.end());
    probes_.assign(kProbes.begin(), kProbes.end());
  }
  // Drops any failure injected by FailProtectionChangeAfter so it cannot carry over into the next
  // test.
  void TearDown() override { platform::host::ClearProtectionFailures(); }

  // The code as VC:MP's rewrite leaves it: every row at its expected bytes.
  void LayOut(Probes p) {
    // Writing each row's full expected instruction also overwrites a foreign byte or an earlier
    // patch left at that address by a previous case.
    for (const OperandPatch& r : rows_) game_.Write(r.address, r.expected, r.byteCount);
    for (const OperandProbe& pr : probes_) game_.WriteU16(pr.address, p == Probes::Vcmp ? pr.vcmp : pr.stock);
  }
  // Passes both tables with explicit counts; with apply false the engine only classifies (state
  // ready, nothing written), and a null undo pointer means the caller keeps no record.
  PedLayoutFixResult Run(uint32_t mask, bool apply = true, OperandUndoLog* undo = nullptr) {
    return ApplyOperandPatches(rows_.data(), uint32_t(rows_.size()), probes_.data(), uint32_t(probes_.size()), mask,
                               apply, undo);
  }
  uint16_t OperandAt(const OperandPatch& r) const {
    uint16_t v;
    // The operand is little-endian and may be unaligned, so it is copied out rather than read
    // through a uint16_t pointer; row 0's bytes 0x68 0x02 give 0x0268.
    std::memcpy(&v, game_.At(r.address + r.operandOffset), 2);
    return v;
  }

  // Public: the cases' set-up functions reach in.
 public:
  // Lives for the whole test, so each case must undo its own memory damage; the case loop
  // recommits the code range for that.
  SyntheticGame game_{Build::En10};
  // Working copy of kRows: row 0 moves a missed field from 0x0268 up by 0x30C to 0x574, row 1
  // turns 0x578 into 0x574, rows 2 and 3 bring 0x590 and 0x58E down by 0x30C to 0x284 and 0x282,
  // and row 3 starts two bytes before 0x502000, so it spans two pages.
  std::vector<compat::OperandPatch> rows_;
  std::vector<compat::OperandProbe> probes_;
};

// The report begins with a space, which is how driver lines read as "applied: state=..." when the
// report follows the prefix.
std::string Report(const PedLayoutFixResult& r, uint32_t mask) { return compat::FormatPedLayoutFixReport(r, mask); }

// Each case starts from the VC:MP layout, applies one prepare step and checks the exact report and
// how many operands were written. A mismatch in any selected row blocks every write, while an
// unselected row is not compared: mask 13 (1+4+8) leaves out vcmpWrong, so a foreign byte in row 1
// is harmless. Malformed rows count as mismatches instead of being read past; for example, operand
// offset 6 in a 7-byte row needs byte 7. Any probe not at its vcmp value stops the run before
// sites are selected.
TEST_F(EngineTest, EveryStateFromItsCause) {
  struct Case {
    const char* name;
    std::function<void(EngineTest&)> prepare;  // after the VC:MP layout
    uint32_t mask;
    bool apply;
    const char* report;
    size_t written;  // operands that changed in memory
  } cases[] = {
      {"applied", nullptr, 15, true,
       " state=applied classes=15 probes vcmp/stock/other=3/0/0 sites selected=4 pending=4 done=0 mismatch=0 "
       "written=4 (missed=1 vcmpWrong=1 vcmpStack=1 vcmpBranch=1)",
       4},
      {"ready without the apply flag", nullptr, 15, false,
       " state=ready classes=15 probes vcmp/stock/other=3/0/0 sites selected=4 pending=4 done=0 mismatch=0 "
       "written=0 (missed=0 vcmpWrong=0 vcmpStack=0 vcmpBranch=0)",
       0},
      {"mask 5: missed and stack only", nullptr, 5, true,
       " state=applied classes=5 probes vcmp/stock/other=3/0/0 sites selected=2 pending=2 done=0 mismatch=0 "
       "written=2 (missed=1 vcmpWrong=0 vcmpStack=1 vcmpBranch=0)",
       2},
      {"no class selected", nullptr, 0, true,
       " state=no-class-selected classes=0 probes vcmp/stock/other=3/0/0 sites selected=0 pending=0 done=0 "
       "mismatch=0 written=0 (missed=0 vcmpWrong=0 vcmpStack=0 vcmpBranch=0)",
       0},
      {"every probe stock: VC:MP has not rewritten yet",
       [](EngineTest& t) {
         // With all three probes back at stock, the state is relocation-not-applied; a mix of
         // stock and vcmp values, as in the next case, gives relocation-unknown instead.
         for (const auto& p : t.probes_) t.game_.WriteU16(p.address, p.stock);
       },
       15, true,
       " state=vcmp-relocation-not-applied classes=15 probes vcmp/stock/other=0/3/0 sites selected=0 pending=0 "
       "done=0 mismatch=0 written=0 (missed=0 vcmpWrong=0 vcmpStack=0 vcmpBranch=0)",
       0},
      {"one probe stock", [](EngineTest& t) { t.game_.WriteU16(t.probes_[1].address, t.probes_[1].stock); }, 15,
       true,
       " state=vcmp-relocation-unknown classes=15 probes vcmp/stock/other=2/1/0 sites selected=0 pending=0 done=0 "
       "mismatch=0 written=0 (missed=0 vcmpWrong=0 vcmpStack=0 vcmpBranch=0)",
       0},
      {"one probe unreadable",
       [](EngineTest& t) { t.game_.Uncommit(t.probes_[2].address & ~uintptr_t{0xFFF}, 0x1000); }, 15, true,
       " state=vcmp-relocation-unknown classes=15 probes vcmp/stock/other=2/0/1 sites selected=0 pending=0 done=0 "
       "mismatch=0 written=0 (missed=0 vcmpWrong=0 vcmpStack=0 vcmpBranch=0)",
       0},
      {"one probe with a third value", [](EngineTest& t) { t.game_.WriteU16(t.probes_[0].address, 0x1234); }, 15,
       true,
       " state=vcmp-relocation-unknown classes=15 probes vcmp/stock/other=2/0/1 sites selected=0 pending=0 done=0 "
       "mismatch=0 written=0 (missed=0 vcmpWrong=0 vcmpStack=0 vcmpBranch=0)",
       0},
      {"no probes at all: nothing contradicts the rewrite", [](EngineTest& t) { t.probes_.clear(); }, 15, true,
       " state=applied classes=15 probes vcmp/stock/other=0/0/0 sites selected=4 pending=4 done=0 mismatch=0 "
       "written=4 (missed=1 vcmpWrong=1 vcmpStack=1 vcmpBranch=1)",
       4},
      {"one foreign byte anywhere writes nothing", [](EngineTest& t) { t.game_.Write(0x500020 + 6, {0x01}); }, 15,
       true,
       " state=site-bytes-mismatch classes=15 probes vcmp/stock/other=3/0/0 sites selected=4 pending=3 done=0 "
       "mismatch=1 firstMismatch=0x500020 written=0 (missed=0 vcmpWrong=0 vcmpStack=0 vcmpBranch=0)",
       0},
      {"a foreign byte in an unselected row does not matter",
       [](EngineTest& t) { t.game_.Write(0x500010, {0x90}); }, 13, true,
       " state=applied classes=13 probes vcmp/stock/other=3/0/0 sites selected=3 pending=3 done=0 mismatch=0 "
       "written=3 (missed=1 vcmpWrong=0 vcmpStack=1 vcmpBranch=1)",
       3},
      {"byte count 12 is a mismatch, not a read past the row", [](EngineTest& t) { t.rows_[1].byteCount = 12; },
       15, true,
       " state=site-bytes-mismatch classes=15 probes vcmp/stock/other=3/0/0 sites selected=4 pending=3 done=0 "
       "mismatch=1 firstMismatch=0x500010 written=0 (missed=0 vcmpWrong=0 vcmpStack=0 vcmpBranch=0)",
       0},
      {"operand past the compared bytes", [](EngineTest& t) { t.rows_[2].operandOffset = 6; }, 15, true,
       " state=site-bytes-mismatch classes=15 probes vcmp/stock/other=3/0/0 sites selected=4 pending=3 done=0 "
       "mismatch=1 firstMismatch=0x500020 written=0 (missed=0 vcmpWrong=0 vcmpStack=0 vcmpBranch=0)",
       0},
      {"two malformed rows: the first is reported",
       [](EngineTest& t) {
         // Byte count 0 on row 3 and operand offset 9 in 10-byte row 0 (the operand needs bytes 9
         // and 10) are both mismatches; firstMismatch names row 0, the first in table order.
         t.rows_[3].byteCount = 0;
         t.rows_[0].operandOffset = 9;
       },
       15, true,
       " state=site-bytes-mismatch classes=15 probes vcmp/stock/other=3/0/0 sites selected=4 pending=2 done=0 "
       "mismatch=2 firstMismatch=0x500000 written=0 (missed=0 vcmpWrong=0 vcmpStack=0 vcmpBranch=0)",
       0},
      {"a row's code not readable", [](EngineTest& t) { t.game_.Uncommit(0x502000, 0x1000); }, 15, true,
       " state=site-bytes-mismatch classes=15 probes vcmp/stock/other=3/0/0 sites selected=4 pending=3 done=0 "
       "mismatch=1 firstMismatch=0x501FFE written=0 (missed=0 vcmpWrong=0 vcmpStack=0 vcmpBranch=0)",
       0},
      {"a row of two class bits counts as a branch", [](EngineTest& t) { t.rows_[0].operandClass = 3; }, 1, true,
       " state=applied classes=1 probes vcmp/stock/other=3/0/0 sites selected=1 pending=1 done=0 mismatch=0 "
       "written=1 (missed=0 vcmpWrong=0 vcmpStack=0 vcmpBranch=1)",
       1},
      {"a replacement equal to the found operand is pending but not written",
       [](EngineTest& t) { t.rows_[2].replacement = 0x590; }, 15, true,
       " state=applied classes=15 probes vcmp/stock/other=3/0/0 sites selected=4 pending=4 done=0 mismatch=0 "
       "written=3 (missed=1 vcmpWrong=1 vcmpStack=0 vcmpBranch=1)",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases share one fixture, so each one rebuilds the tables and the VC:MP layout before its
    // prepare step runs.
    SetUp();
    LayOut(Probes::Vcmp);
    if (c.prepare) c.prepare(*this);
    // Taken after prepare, so only the engine's own writes are measured against it.
    const std::vector<uint8_t> before = game_.Snapshot();
    compat::OperandUndoLog undo;
    compat::PedLayoutFixResult r = Run(c.mask, c.apply, &undo);
    EXPECT_EQ(Report(r, c.mask), c.report);
    // One undo entry per operand actually changed, so the count equals the written total and is
    // zero when apply is false or the run is refused.
    EXPECT_EQ(undo.entries.size(), c.written);
    size_t changed = 0;
    for (const OperandUndoEntry& e : undo.entries) {
      // An entry is matched to its row by the operand's address, which is the row address plus the
      // operand offset, not the instruction's start.
      auto row = std::find_if(rows_.begin(), rows_.end(),
                              [&](const OperandPatch& p) { return p.address + p.operandOffset == e.address; });
      ASSERT_NE(row, rows_.end());
      EXPECT_EQ(OperandAt(*row), row->replacement);
      // The entry keeps the operand as found, assembled little-endian from the expected bytes: row
      // 0 gives 0x68 | 0x02 << 8 = 0x0268.
      EXPECT_EQ(e.before, row->expected[row->operandOffset] | row->expected[row->operandOffset + 1] << 8);
      // Each logged operand covers two bytes, but a byte may keep its value (0x578 to 0x574
      // changes only the low byte), hence EXPECT_LE below.
      changed += 2;
    }
    // Nothing beyond the operands it logged.
    const std::vector<uint8_t> after = game_.Snapshot();
    size_t differing = 0;
    for (size_t i = 0; i < after.size(); ++i) differing += after[i] != before[i];
    EXPECT_LE(differing, changed);
    // Recommits the whole synthetic code range as execute-read, undoing an Uncommit from the
    // prepare step so the next case can lay out its rows and probes.
    game_.SetRegion(0x401000, sim::kCodeEnd - 0x401000, platform::kMemCommit, platform::kPageExecuteRead);
  }
}

// A second run over fully patched code finds every row's operand already at its replacement,
// whether or not apply is set.
TEST_F(EngineTest, RerunAfterApplyingIsAlreadyAppliedAndWritesNothing) {
  LayOut(Probes::Vcmp);
  compat::OperandUndoLog undo;
  ASSERT_EQ(Run(15, true, &undo).state, compat::kFixApplied);
  const std::vector<uint8_t> applied = game_.Snapshot();
  for (bool apply : {true, false}) {
    compat::PedLayoutFixResult again = Run(15, apply, &undo);
    EXPECT_EQ(Report(again, 15),
              " state=already-applied classes=15 probes vcmp/stock/other=3/0/0 sites selected=4 pending=0 done=4 "
              "mismatch=0 written=0 (missed=0 vcmpWrong=0 vcmpStack=0 vcmpBranch=0)");
  }
  // Neither rerun changed memory or appended to the undo log, which still holds the first run's
  // four entries.
  EXPECT_TRUE(game_.Snapshot() == applied);
  EXPECT_EQ(undo.entries.size(), 4u);

  // Applied in two passes by class, the second pass finds the first's rows done.
  SetUp();
  // Restores the unpatched bytes in the same game, so the two-pass run starts from the same memory
  // as the first run.
  LayOut(Probes::Vcmp);
  // With kOperandMissed as the mask, only row 0 is written here, and no undo log is kept.
  ASSERT_EQ(Run(compat::kOperandMissed).state, compat::kFixApplied);
  // The full mask then counts row 0 as done and the other three as pending; a run with any pending
  // row reports applied, not already-applied.
  compat::PedLayoutFixResult rest = Run(15);
  EXPECT_EQ(Report(rest, 15),
            " state=applied classes=15 probes vcmp/stock/other=3/0/0 sites selected=4 pending=3 done=1 mismatch=0 "
            "written=3 (missed=0 vcmpWrong=1 vcmpStack=1 vcmpBranch=1)");
  // Two passes by class end on the same bytes as one full pass.
  EXPECT_TRUE(game_.Snapshot() == applied);
}

// For every row, a protection change made to fail at that row's write must leave memory and page
// protections exactly as before, with or without a caller undo log.
TEST_F(EngineTest, FailedWriteRollsBackToTheByte) {
  for (bool withLog : {true, false}) {
    // failing is the index of the first write that fails; with failing 0, the very first
    // protection change is refused.
    for (size_t failing = 0; failing < kRows.size(); ++failing) {
      SCOPED_TRACE(std::string(withLog ? "log" : "no log") + ", write " + std::to_string(failing) + " fails");
      SetUp();
      LayOut(Probes::Vcmp);
      const std::vector<uint8_t> before = game_.Snapshot();
      std::map<uintptr_t, uint32_t> protections;
      // Records the protection of the three pages the rows touch, including 0x502000, where row 3
      // ends.
      for (uintptr_t p = 0x500000; p < 0x503000; p += 0x1000) {
        platform::MemoryRegionInfo info;
        platform::QueryMemory(p, info);
        protections[p] = info.protect;
      }
      // Each write is one change to writable and one back.
      platform::host::FailProtectionChangeAfter(2 * failing);
      compat::OperandUndoLog undo;
      undo.entries.push_back({0x12345678, 0xBEEF});  // from an earlier run; not this run's to undo
      compat::PedLayoutFixResult r = Run(15, true, withLog ? &undo : nullptr);
      // Cleared at once so that no later protection change in this iteration is refused.
      platform::host::ClearProtectionFailures();

      EXPECT_EQ(r.state, compat::kFixWriteFailed);
      // firstMismatch also carries the address of the row whose write failed.
      EXPECT_EQ(r.firstMismatch, kRows[failing].address);
      // Rolled-back writes are not counted: every written counter is zero, and all four rows stay
      // pending, including those written before the failure.
      EXPECT_EQ(r.sitesWritten + r.writtenMissed + r.writtenVcmpWrong + r.writtenVcmpStack + r.writtenVcmpBranch, 0u);
      EXPECT_EQ(r.sitesPending, 4u);
      // Memory matches the pre-run snapshot byte for byte even when no undo log was passed, so the
      // rollback does not depend on the caller's log.
      EXPECT_TRUE(game_.Snapshot() == before);
      // Whatever this run logged is gone after the rollback, while the earlier sentinel entry is
      // kept.
      ASSERT_EQ(undo.entries.size(), 1u);
      EXPECT_EQ(undo.entries[0].address, 0x12345678u);
      // Each page returns to its recorded protection, including pages touched by writes that
      // succeeded before the failure.
      for (const auto& [page, protect] : protections) {
        platform::MemoryRegionInfo info;
        platform::QueryMemory(page, info);
        EXPECT_EQ(info.protect, protect) << std::hex << page;
      }
    }
  }
}

// State codes 0 to 8 map to fixed names and any other value maps to "?"; the report here shows
// firstMismatch while mismatch is 0.
TEST(PedLayoutFixNames, StatesAndReportTail) {
  const char* names[] = {"not-run",           "ready",   "applied", "already-applied", "no-class-selected",
                         "vcmp-relocation-not-applied", "vcmp-relocation-unknown", "site-bytes-mismatch",
                         "write-failed"};
  for (uint32_t s = 0; s < 9; ++s) EXPECT_STREQ(compat::PedLayoutFixStateName(s), names[s]);
  EXPECT_STREQ(compat::PedLayoutFixStateName(9), "?");
  EXPECT_STREQ(compat::PedLayoutFixStateName(0xFFFFFFFF), "?");
  // 17 vcmp probes and 454 selected and pending sites; every other counter is zero, and
  // firstMismatch is last.
  compat::PedLayoutFixResult r{compat::kFixWriteFailed, 17, 0, 0, 454, 454, 0, 0, 0, 0, 0, 0, 0, 0x51FC8D};
  EXPECT_EQ(compat::FormatPedLayoutFixReport(r, 15),
            " state=write-failed classes=15 probes vcmp/stock/other=17/0/0 sites selected=454 pending=454 done=0 "
            "mismatch=0 firstMismatch=0x51FC8D written=0 (missed=0 vcmpWrong=0 vcmpStack=0 vcmpBranch=0)");
  // An unknown state code still formats, as "?", ahead of the usual fields.
  r.state = 77;
  EXPECT_EQ(compat::FormatPedLayoutFixReport(r, 0).substr(0, 17), " state=? classes=");
}

// Checks the shipped tables for shape and for the 0x30C shift between stock and VC:MP values.
TEST(PedLayoutFixTables, BuiltInRowsAreWellFormed) {
  auto probes = compat::BuiltInOperandProbes();
  ASSERT_EQ(probes.size(), 17u);
  int up = 0, down = 0;
  for (const OperandProbe& p : probes) {
    // A probe counts as up when its vcmp value is stock plus 0x30C and as down when it is stock
    // minus 0x30C; 14 up plus 3 down covers all 17, so no probe has any other relation.
    up += p.vcmp == p.stock + 0x30C;
    down += p.vcmp + 0x30C == p.stock;
  }
  EXPECT_EQ(up, 14);
  EXPECT_EQ(down, 3);

  auto rows = compat::BuiltInOperandPatches();
  ASSERT_FALSE(rows.empty());
  // The built-in table may be shorter than the full count; the driver refuses to patch from it in
  // that case.
  EXPECT_LE(rows.size(), compat::kFullOperandPatchRowCount);
  for (size_t i = 0; i < rows.size(); ++i) {
    const OperandPatch& r = rows[i];
    SCOPED_TRACE(r.address);
    // Strictly increasing addresses mean sorted order and no duplicate site.
    if (i > 0) {
      EXPECT_LT(rows[i - 1].address, r.address);
    }
    EXPECT_GE(r.address, 0x4EF624u);
    EXPECT_LE(r.address, 0x51FC8Du);
    EXPECT_TRUE(r.byteCount == 6 || r.byteCount == 7 || r.byteCount == 10);
    // The two operand bytes must lie inside the compared instruction, which the engine otherwise
    // reports as a mismatch.
    EXPECT_LE(r.operandOffset + 2, r.byteCount);
    // Exactly one class bit per row, so no row falls into the multi-bit case that the engine
    // counts under vcmpBranch.
    EXPECT_TRUE(r.operandClass == 1 || r.operandClass == 2 || r.operandClass == 4 || r.operandClass == 8);
    const uint16_t found = uint16_t(r.expected[r.operandOffset] | r.expected[r.operandOffset + 1] << 8);
    // A row whose replacement equals its found operand would be selected but never written.
    EXPECT_NE(found, r.replacement);
    // Stack offsets and the branch go back to their stock value; missed
    // fields move like the probes.
    if (r.operandClass == compat::kOperandMissed) {
      EXPECT_EQ(r.replacement, found + 0x30C);
    }
    if (r.operandClass == compat::kOperandVcmpStack || r.operandClass == compat::kOperandVcmpBranch) {
      EXPECT_EQ(r.replacement + 0x30C, found);
    }
  }
}

// The driver on the synthetic 1.0 EN game with a vcmp-game.dll, over the
// real probes and a complete synthetic correction table.
class DriverTest : public ::testing::Test {
 protected:
  // Builds a fresh process for each case: plugin state, folder and log, then a game header with
  // the 1.0 EN time stamp, a matching vcmp-game.dll, the four rows' unpatched bytes, and all 17
  // built-in probes at their vcmp values.
  void SetUp() override {
    // Each case of a table runs as a new game process.
    testing_support::RestartPlugin();
    folder_ = testing_support::FreshFolder();
    core::Core().PluginLog = folder_ + "Quorlatine.log";
    core::Core().PluginIniWide.clear();
    // The ini is read beside this module path, which is where Ini writes it.
    platform::host::SetOwnModulePath(folder_ + "Quorlatine.asi");
    sim::WriteModuleHeader(game_.At(sim::kImageBase), compat::kGameTimeStamp10En, 0x800000);
    // Base of the synthetic module; the prepare lambdas corrupt its header through this address.
    vcmp_ = sim::AddSyntheticVcmpModule(compat::kVcmpModuleTimeStamp, compat::kVcmpModuleImageSize);
    for (const OperandPatch& r : kRows) game_.Write(r.address, r.expected, r.byteCount);
    SetProbes(Probes::Vcmp);
    // The driver then checks the real probes but patches only the four synthetic rows, with a row
    // count of 4.
    compat::SetPedLayoutFixTablesForTest({compat::BuiltInOperandProbes(), kRows, uint32_t(kRows.size())});
  }
  // Removes the module so that the next SetUp can add it again; the case loop calls TearDown and
  // SetUp itself.
  void TearDown() override {
    sim::RemoveSyntheticVcmpModule();
    core::Core().PluginLog.clear();
  }
  void Ini(const std::string& text) { platform::WriteWholeFile(folder_ + "Quorlatine.ini", text.data(), text.size()); }
  void SetProbes(Probes p) {
    for (const OperandProbe& pr : BuiltInOperandProbes())
      game_.WriteU16(pr.address, p == Probes::Vcmp ? pr.vcmp : pr.stock);
  }
  // Each call is one driver tick, and the driver counts calls to decide when to try again.
  void Calls(int n) {
    for (int i = 0; i < n; ++i) compat::UpdateVcmpPedLayoutFix();
  }
  // Reads the log file and strips each line's tick prefix so lines compare as plain text.
  std::vector<std::string> Log() const {
    std::vector<std::string> out;
    for (const std::string& l : testing_support::Lines(testing_support::ReadText(core::Core().PluginLog)))
      out.push_back(AfterTick(l));
    return out;
  }
  // True only if every row holds its replacement, so a partial class mask reads as false even
  // though some rows were written.
  bool RowsApplied() const {
    for (const OperandPatch& r : kRows) {
      uint16_t v;
      std::memcpy(&v, game_.At(r.address + r.operandOffset), 2);
      if (v != r.replacement) return false;
    }
    return true;
  }

 public:
  SyntheticGame game_{Build::En10};
  std::string folder_;
  uintptr_t vcmp_ = 0;
};

// Switches the fix on; the class mask then defaults to 15, all four classes, as the applied report
// shows.
const char kSwitchOn[] = "[Club]\r\nVcmpPedLayoutFix=1\r\n";
const std::string kAppliedReport =
    " state=applied classes=15 probes vcmp/stock/other=17/0/0 sites selected=4 pending=4 done=0 mismatch=0 "
    "written=4 (missed=1 vcmpWrong=1 vcmpStack=1 vcmpBranch=1)";

// Each case is one fresh process that must finish at the first call and log exactly one line, even
// after 700 more calls. Any non-zero switch turns the fix on, and VcmpPedLayoutFixClasses keeps
// its low four bits: 21 is 0b10101, read as 5, so two rows are written. The module check refuses a
// changed time stamp or image size, a missing MZ or PE signature, or an e_lfanew that points
// outside the module.
TEST_F(DriverTest, EndsOnceWithOneLine) {
  const std::string notLoaded = "VC:MP ped layout fix: vcmp-game.dll not loaded; nothing patched";
  const std::string otherVcmp = "VC:MP ped layout fix: vcmp-game.dll build differs from the analysed 0.4.7.1; nothing patched";
  const std::string otherGame = "VC:MP ped layout fix: gta-vc.exe differs from the analysed 1.0 EN build; nothing patched";
  // Writes a 32-bit value at an absolute address; with the PE header at +0x80, +8 is its time
  // stamp and +0x50 its SizeOfImage, while +0x3C is e_lfanew.
  auto u32At = [](uintptr_t a, uint32_t v) { std::memcpy(reinterpret_cast<void*>(a), &v, 4); };
  struct Case {
    const char* name;
    const char* ini;
    std::function<void(DriverTest&)> prepare;
    std::string line;
    bool applied;
  } cases[] = {
      {"switched off by default", "", nullptr, "VC:MP ped layout fix off ([Club] VcmpPedLayoutFix=0)", false},
      {"switched off", "[Club]\r\nVcmpPedLayoutFix=0\r\n", nullptr,
       "VC:MP ped layout fix off ([Club] VcmpPedLayoutFix=0)", false},
      {"applied", kSwitchOn, nullptr, "VC:MP ped layout fix applied:" + kAppliedReport, true},
      {"any non-zero switch", "[Club]\r\nVcmpPedLayoutFix=7\r\n", nullptr,
       "VC:MP ped layout fix applied:" + kAppliedReport, true},
      {"classes 0", "[Club]\r\nVcmpPedLayoutFix=1\r\nVcmpPedLayoutFixClasses=0\r\n", nullptr,
       "VC:MP ped layout fix not applied: state=no-class-selected classes=0 probes vcmp/stock/other=17/0/0 sites "
       "selected=0 pending=0 done=0 mismatch=0 written=0 (missed=0 vcmpWrong=0 vcmpStack=0 vcmpBranch=0)",
       false},
      {"classes 21 read as 5", "[Club]\r\nVcmpPedLayoutFix=1\r\nVcmpPedLayoutFixClasses=21\r\n", nullptr,
       "VC:MP ped layout fix applied: state=applied classes=5 probes vcmp/stock/other=17/0/0 sites selected=2 "
       "pending=2 done=0 mismatch=0 written=2 (missed=1 vcmpWrong=0 vcmpStack=1 vcmpBranch=0)",
       false},
      {"VC:MP not loaded", kSwitchOn, [](DriverTest&) { sim::RemoveSyntheticVcmpModule(); }, notLoaded, false},
      {"another VC:MP time stamp", kSwitchOn, [&](DriverTest& t) { u32At(t.vcmp_ + 0x80 + 8, 0x66B6609D); }, otherVcmp,
       false},
      {"another VC:MP image size", kSwitchOn, [&](DriverTest& t) { u32At(t.vcmp_ + 0x80 + 0x50, 0x55E000); }, otherVcmp,
       false},
      {"VC:MP without MZ", kSwitchOn, [](DriverTest& t) { *reinterpret_cast<uint8_t*>(t.vcmp_) = 'X'; }, otherVcmp,
       false},
      {"VC:MP header offset into nothing", kSwitchOn, [&](DriverTest& t) { u32At(t.vcmp_ + 0x3C, 0x7FFFFF00); },
       otherVcmp, false},
      {"VC:MP without PE signature", kSwitchOn, [&](DriverTest& t) { u32At(t.vcmp_ + 0x80, 0x00014550); }, otherVcmp,
       false},
      {"another game time stamp", kSwitchOn, [&](DriverTest&) { u32At(sim::kImageBase + 0x88, 0x504D6948); }, otherGame,
       false},
      {"game without a header", kSwitchOn, [](DriverTest& t) { std::memset(t.game_.At(sim::kImageBase), 0, 0x200); },
       otherGame, false},
      {"16 probes relocated, one stock: no waiting", kSwitchOn,
       [](DriverTest& t) {
         // Index 16, the last of the 17 built-in probes, goes back to stock; the mix gives
         // relocation-unknown, which ends the driver at once instead of waiting.
         const OperandProbe& p = BuiltInOperandProbes()[16];
         t.game_.WriteU16(p.address, p.stock);
       },
       "VC:MP ped layout fix not applied: state=vcmp-relocation-unknown classes=15 probes vcmp/stock/other=16/1/0 "
       "sites selected=0 pending=0 done=0 mismatch=0 written=0 (missed=0 vcmpWrong=0 vcmpStack=0 vcmpBranch=0)",
       false},
      {"a site that differs", kSwitchOn, [](DriverTest& t) { t.game_.Write(0x500011, {0x00}); },
       "VC:MP ped layout fix not applied: state=site-bytes-mismatch classes=15 probes vcmp/stock/other=17/0/0 sites "
       "selected=4 pending=3 done=0 mismatch=1 firstMismatch=0x500010 written=0 (missed=0 vcmpWrong=0 vcmpStack=0 "
       "vcmpBranch=0)",
       false},
      {"the built-in table, short of rows, writes nothing", kSwitchOn,
       [](DriverTest&) { compat::Compat().testTablesSet = false; },
       "VC:MP ped layout fix: built-in correction table incomplete (" +
           std::to_string(compat::BuiltInOperandPatches().size()) + " of 454 rows); nothing patched",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // TearDown then SetUp gives each case a restarted plugin and a fresh folder; on the first case
    // this also discards the fixture's own set-up.
    TearDown();
    SetUp();
    Ini(c.ini);
    if (c.prepare) c.prepare(*this);
    const std::vector<uint8_t> before = game_.Snapshot();
    Calls(1);
    // Every case here reaches its final state at the first call, so no retry happens.
    EXPECT_TRUE(compat::Compat().PedLayoutFixDriverState.done);
    // Further calls must add no line and change nothing.
    Calls(700);
    EXPECT_EQ(Log(), std::vector<std::string>{c.line});
    EXPECT_EQ(RowsApplied(), c.applied);
    // Unless the fix applied, memory must equal the snapshot taken after prepare.
    if (c.line.rfind("VC:MP ped layout fix applied:", 0) != 0) {
      EXPECT_TRUE(game_.Snapshot() == before);
    }
  }
}

// With every probe at stock, the driver retries every 30 calls, logs the waiting line once, and
// gives up at call 600 with one not-applied line.
TEST_F(DriverTest, WaitsForVcmpEveryThirtyCallsUpToCall600) {
  Ini(kSwitchOn);
  SetProbes(Probes::Stock);
  const std::string waiting =
      "VC:MP ped layout fix waiting: state=vcmp-relocation-not-applied classes=15 probes vcmp/stock/other=0/17/0 "
      "sites selected=0 pending=0 done=0 mismatch=0 written=0 (missed=0 vcmpWrong=0 vcmpStack=0 vcmpBranch=0)";
  Calls(600);  // calls 0 to 599: tries at 0, 30, ..., 570
  EXPECT_FALSE(compat::Compat().PedLayoutFixDriverState.done);
  EXPECT_EQ(Log(), std::vector<std::string>{waiting});
  Calls(1);  // call 600: the last try
  EXPECT_TRUE(compat::Compat().PedLayoutFixDriverState.done);
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       waiting, "VC:MP ped layout fix not applied: state=vcmp-relocation-not-applied classes=15 probes "
                                "vcmp/stock/other=0/17/0 sites selected=0 pending=0 done=0 mismatch=0 written=0 "
                                "(missed=0 vcmpWrong=0 vcmpStack=0 vcmpBranch=0)"}));
  // After the driver gives up, a later VC:MP rewrite is ignored: no write and no new line.
  SetProbes(Probes::Vcmp);
  Calls(100);
  EXPECT_FALSE(RowsApplied());
  EXPECT_EQ(Log().size(), 2u);
}

// A rewrite seen between tries is acted on only at the next try, which is call 60 here.
TEST_F(DriverTest, AppliesAtTheFirstTryAfterVcmpRewrites) {
  Ini(kSwitchOn);
  SetProbes(Probes::Stock);
  Calls(32);  // tries at calls 0 and 30
  SetProbes(Probes::Vcmp);
  Calls(28);  // calls 32 to 59: no try
  EXPECT_FALSE(RowsApplied());
  EXPECT_FALSE(compat::Compat().PedLayoutFixDriverState.done);
  Calls(1);  // call 60
  EXPECT_TRUE(RowsApplied());
  EXPECT_TRUE(compat::Compat().PedLayoutFixDriverState.done);
  const auto log = Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].rfind("VC:MP ped layout fix waiting: ", 0), 0u);
  EXPECT_EQ(log[1], "VC:MP ped layout fix applied:" + kAppliedReport);
  // The driver keeps its own undo log in the shared compat state, one entry per written operand.
  EXPECT_EQ(compat::Compat().PedLayoutFixUndoLog.entries.size(), 4u);
  // Switches read at the first call stay: a later change of the file is not seen.
  EXPECT_EQ(compat::Compat().PedLayoutFixDriverState.classMask, 15u);
}

}  // namespace
