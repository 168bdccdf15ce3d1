/*
 * Checks how the scenery model info table is located. The Steam build reads a fixed table. On 1.0
 * EN the lookup takes the operand of the patched load instruction, but only when the opcode
 * matches and the whole table behind that operand is readable. The decision is logged only when
 * the chosen address changes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bounce/model_info_table.h"
#include "platform/host/host_platform.h"
#include "platform/memory.h"
#include "tests/support/render_fixture.h"

using namespace bounce;

using render_test::RenderTest;

namespace {

class ModelTableTest : public RenderTest {
 protected:
  // The 1.0 EN instruction that loads from the table, pointing at `table`.
  void PointLoadAt(uint32_t table, uint8_t opcode = 0x8B) {
    // Writes the opcode and two fixed bytes at the load site, then the table address as the
    // operand.
    game_->Write(game::En10(game::Sym::ModelInfoTableLoad), {opcode, 0x04, 0x85});
    game_->WriteU32(game::En10(game::Sym::ModelInfoTableLoad) + 3, table);
  }
  // Low memory whose readable run ends `tail` bytes after the returned
  // address.
  uintptr_t TableWithTail(size_t tail) {
    auto* base = static_cast<uint8_t*>(game_->Allocate(0x10000, platform::kPageSize));
    const uintptr_t b = reinterpret_cast<uintptr_t>(base);
    // Only the first 0x8000 bytes are committed; the next page is reserved without access, so any
    // read past b + 0x8000 faults.
    platform::host::SetRegion(b, 0x8000, platform::kMemCommit, platform::kPageReadWrite);
    platform::host::SetRegion(b + 0x8000, 0x1000, platform::kMemReserve, 0);
    regions_.push_back(b);
    // For example, a tail of 26000 leaves exactly 6500 four-byte entries readable.
    return b + 0x8000 - tail;
  }
  void TearDown() override {
    for (uintptr_t b : regions_) platform::host::ClearRegion(b, 0x9000);
    RenderTest::TearDown();
  }
  std::vector<uintptr_t> regions_;
};

TEST_F(ModelTableTest, SteamUsesItsStaticTable) {
  auto* info = rw_->New<CModelInfo>(0x60);
  game_->WriteU32(0x92C4D0 + 4 * 6499, game::AddrOf(info));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(bounce::GetModelInfoTable()), 0x92C4D0u);
  EXPECT_EQ(bounce::FindModelInfo(6499), info);
  EXPECT_EQ(bounce::FindModelInfo(6500), nullptr);
  EXPECT_EQ(bounce::FindModelInfo(-1), nullptr);
  EXPECT_EQ(bounce::FindModelInfo(0), nullptr);
  EXPECT_EQ(Log(), std::vector<std::string>{"scenery model info table 0x0092C4D0 (static)"});
}

// On 1.0 EN the table follows the operand VC:MP rewrites; the decision is
// logged once per distinct address.
TEST_F(ModelTableTest, RetailFollowsARelocatedTableWhenItIsReadable) {
  Boot(sim::Build::En10);
  // 26000 bytes hold 6500 entries; 25996 stops one entry short, so only whole passes the
  // readability check.
  const uintptr_t whole = TableWithTail(26000);
  const uintptr_t shortOne = TableWithTail(25996);
  auto* info = rw_->New<CModelInfo>(0x60);
  reinterpret_cast<game::Ptr32<CModelInfo>*>(whole)[6499].set(info);

  // An operand of 0 or another opcode falls back to the static table, and that switch back is
  // logged again.
  struct Step {
    uint32_t operand;
    uint8_t opcode;
    uintptr_t want;
    const char* line;  // null: no new line
  } steps[] = {
      {0x92D4C8, 0x8B, 0x92D4C8, "scenery model info table 0x0092D4C8 (static)"},
      {0x92D4C8, 0x8B, 0x92D4C8, nullptr},
      {static_cast<uint32_t>(whole), 0x8B, whole, " (relocated by VC:MP; static 1.0 table unused)"},
      {static_cast<uint32_t>(whole), 0x8B, whole, nullptr},
      {static_cast<uint32_t>(shortOne), 0x8B, 0x92D4C8, " (relocated table unreadable; static kept)"},
      {0, 0x8B, 0x92D4C8, "scenery model info table 0x0092D4C8 (static)"},
      {static_cast<uint32_t>(whole), 0x8B, whole, " (relocated by VC:MP; static 1.0 table unused)"},
      {static_cast<uint32_t>(whole), 0x90, 0x92D4C8, "scenery model info table 0x0092D4C8 (static)"},
  };
  size_t lines = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.operand);
    PointLoadAt(s.operand, s.opcode);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bounce::GetModelInfoTable()), s.want);
    std::vector<std::string> log = Log();
    if (s.line) {
      ASSERT_EQ(log.size(), ++lines);
      std::string want = s.line;
      // A line that starts with a space is a suffix to the common prefix, formatted with the
      // expected address.
      if (want[0] == ' ') {
        char prefix[64];
        std::snprintf(prefix, sizeof(prefix), "scenery model info table 0x%08X", static_cast<unsigned>(s.want));
        want = prefix + want;
      }
      EXPECT_EQ(log.back(), want);
    } else {
      EXPECT_EQ(log.size(), lines);
    }
  }
  PointLoadAt(static_cast<uint32_t>(whole));
  EXPECT_EQ(bounce::FindModelInfo(6499), info);
}

}  // namespace
