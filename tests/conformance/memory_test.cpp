// The region query and the protection change on reserved, committed and
// guard pages: what the patch plan and the memory probes read and write.
#include <cstdint>

#include "platform/memory.h"
#include "tests/conformance/conformance.h"
#include "tests/conformance/world.h"

namespace {

using namespace platform;

constexpr uintptr_t P = kPageSize;

struct Expected {
  uintptr_t offset;  // of the queried address from the reservation's base
  uintptr_t base;    // of the answer, from the reservation's base
  size_t size;
  uint32_t state;
  uint32_t protect;
};

void ExpectRegions(uintptr_t r, std::initializer_list<Expected> table) {
  for (const Expected& e : table) {
    SCOPED_TRACE("at +0x" + std::to_string(e.offset));
    MemoryRegionInfo info;
    ASSERT_TRUE(QueryMemory(r + e.offset, info));
    EXPECT_EQ(info.base, r + e.base);
    EXPECT_EQ(info.size, e.size);
    EXPECT_EQ(info.state, e.state);
    EXPECT_EQ(info.protect, e.protect);
  }
}

// Eight pages: two reserved, two read-write, a guard page, a read-only page,
// two reserved.
class Layout {
 public:
  Layout() {
    base_ = conformance::ReservePages(8);
    ok_ = base_ != 0 && conformance::CommitPages(base_ + 2 * P, 2, kPageReadWrite) &&
          conformance::CommitPages(base_ + 4 * P, 1, kPageReadWrite | kPageGuard) &&
          conformance::CommitPages(base_ + 5 * P, 1, kPageReadOnly);
  }
  ~Layout() {
    if (base_) conformance::ReleasePages(base_, 8);
  }
  bool Ok() const { return ok_; }
  uintptr_t Base() const { return base_; }

 private:
  uintptr_t base_ = 0;
  bool ok_ = false;
};

TEST(MemoryConformance, QueryAnswersRunsFromThePageOn) {
  Layout layout;
  ASSERT_TRUE(layout.Ok());
  const uintptr_t r = layout.Base();
  ExpectRegions(r, {
                       {0x10, 0, 2 * P, kMemReserve, 0},
                       {P + 0xFFF, P, P, kMemReserve, 0},
                       {2 * P + 5, 2 * P, 2 * P, kMemCommit, kPageReadWrite},
                       {3 * P, 3 * P, P, kMemCommit, kPageReadWrite},
                       {4 * P + 0x800, 4 * P, P, kMemCommit, kPageReadWrite | kPageGuard},
                       {5 * P, 5 * P, P, kMemCommit, kPageReadOnly},
                       {6 * P + 1, 6 * P, 2 * P, kMemReserve, 0},
                   });
  // Every page, reserved or committed, belongs to the one reservation: the
  // module test of the city's control dispatch reads this.
  for (uintptr_t page = 0; page < 8; ++page) {
    MemoryRegionInfo info;
    ASSERT_TRUE(QueryMemory(r + page * P + 3, info));
    EXPECT_EQ(info.allocationBase, r) << "page " << page;
  }
  struct Readable {
    uintptr_t offset;
    bool readable;
  } readable[] = {{0, false}, {2 * P, true}, {4 * P, false}, {5 * P, true}, {6 * P, false}};
  for (const Readable& c : readable) {
    MemoryRegionInfo info;
    ASSERT_TRUE(QueryMemory(r + c.offset, info));
    EXPECT_EQ(IsReadableProtection(info.state, info.protect), c.readable) << "at +0x" << c.offset;
  }
}

TEST(MemoryConformance, ProtectionChangesSplitAndMergeRuns) {
  Layout layout;
  ASSERT_TRUE(layout.Ok());
  const uintptr_t r = layout.Base();
  uint32_t old = 0;
  // A few bytes inside one page change that whole page only.
  ASSERT_TRUE(ProtectMemory(r + 2 * P + 8, 0x10, kPageExecuteReadWrite, old));
  EXPECT_EQ(old, kPageReadWrite);
  ExpectRegions(r, {
                       {2 * P, 2 * P, P, kMemCommit, kPageExecuteReadWrite},
                       {3 * P, 3 * P, P, kMemCommit, kPageReadWrite},
                   });
  // Bytes that straddle a page boundary change both pages; the old
  // protection is the first page's.
  ASSERT_TRUE(ProtectMemory(r + 3 * P - 2, 4, kPageReadOnly, old));
  EXPECT_EQ(old, kPageExecuteReadWrite);
  ExpectRegions(r, {{2 * P, 2 * P, 2 * P, kMemCommit, kPageReadOnly}});
  // Across the guard page: its guard goes with the new protection, and equal
  // neighbours read as one run.
  ASSERT_TRUE(ProtectMemory(r + 3 * P, 2 * P, kPageReadOnly, old));
  EXPECT_EQ(old, kPageReadOnly);
  ExpectRegions(r, {{2 * P + 1, 2 * P, 4 * P, kMemCommit, kPageReadOnly}});
  // Back to a guard page; the old protection says what the page was.
  ASSERT_TRUE(ProtectMemory(r + 4 * P, P, kPageReadWrite | kPageGuard, old));
  EXPECT_EQ(old, kPageReadOnly);
  ASSERT_TRUE(ProtectMemory(r + 4 * P, 1, kPageExecuteRead, old));
  EXPECT_EQ(old, kPageReadWrite | kPageGuard);
  ExpectRegions(r, {
                       {2 * P, 2 * P, 2 * P, kMemCommit, kPageReadOnly},
                       {4 * P, 4 * P, P, kMemCommit, kPageExecuteRead},
                   });
  // A protection change leaves the pages in their allocation.
  MemoryRegionInfo info;
  ASSERT_TRUE(QueryMemory(r + 4 * P, info));
  EXPECT_EQ(info.allocationBase, r);
}

TEST(MemoryConformance, UncommittedPagesRefuseProtection) {
  Layout layout;
  ASSERT_TRUE(layout.Ok());
  const uintptr_t r = layout.Base();
  uint32_t old = 0xDEAD;
  EXPECT_FALSE(ProtectMemory(r, P, kPageReadWrite, old));
  // A range that reaches from reserved into committed pages changes nothing.
  EXPECT_FALSE(ProtectMemory(r + P, 2 * P, kPageReadOnly, old));
  EXPECT_FALSE(ProtectMemory(r + 5 * P, 2 * P, kPageReadWrite, old));
  EXPECT_EQ(old, 0xDEADu);
  ExpectRegions(r, {
                       {0, 0, 2 * P, kMemReserve, 0},
                       {2 * P, 2 * P, 2 * P, kMemCommit, kPageReadWrite},
                       {5 * P, 5 * P, P, kMemCommit, kPageReadOnly},
                   });
}

TEST(MemoryConformance, ReleasedAndImpossibleAddresses) {
  uintptr_t r = 0;
  {
    Layout layout;
    ASSERT_TRUE(layout.Ok());
    r = layout.Base();
  }
  MemoryRegionInfo info;
  ASSERT_TRUE(QueryMemory(r + 2 * P, info));
  EXPECT_EQ(info.base, r + 2 * P);
  EXPECT_EQ(info.state, kMemFree);
  EXPECT_EQ(info.allocationBase, 0u);
  EXPECT_FALSE(IsReadableProtection(info.state, info.protect));
  uint32_t old = 0;
  EXPECT_FALSE(ProtectMemory(r + 2 * P, P, kPageReadWrite, old));
  // The last page of the address range is never the process's.
  EXPECT_FALSE(QueryMemory(~uintptr_t{0}, info));
}

// Code the plug-in writes for the game: committed, executable, below 4 GB,
// and made execute-read once written.
TEST(MemoryConformance, ExecutableBlockBelow4Gb) {
  void* block = AllocateExecutable(32);
  ASSERT_TRUE(block != nullptr);
  const auto at = reinterpret_cast<uintptr_t>(block);
  EXPECT_LT(uint64_t{at}, uint64_t{1} << 32);
  EXPECT_EQ(at % kPageSize, 0u);
  MemoryRegionInfo info;
  ASSERT_TRUE(QueryMemory(at, info));
  EXPECT_EQ(info.state, kMemCommit);
  EXPECT_EQ(info.protect, kPageExecuteReadWrite);
  static_cast<uint8_t*>(block)[31] = 0xC3;
  uint32_t previous = 0;
  ASSERT_TRUE(ProtectMemory(at, 32, kPageExecuteRead, previous));
  EXPECT_EQ(previous, kPageExecuteReadWrite);
  ASSERT_TRUE(QueryMemory(at, info));
  EXPECT_EQ(info.protect, kPageExecuteRead);
  EXPECT_EQ(static_cast<uint8_t*>(block)[31], 0xC3);
}

}  // namespace
