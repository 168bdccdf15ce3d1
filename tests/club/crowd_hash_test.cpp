#include "club/crowd_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(MixHash3, CheckValue) {
  EXPECT_EQ(club::MixHash3(1, 2, 3), 0x91ADE0FBu);
  static_assert(club::MixHash3(1, 2, 3) == 0x91ADE0FBu);
}

TEST(MixHash3, EveryArgumentCounts) {
  const uint32_t base = club::MixHash3(7, 227, 3);
  EXPECT_NE(club::MixHash3(8, 227, 3), base);
  EXPECT_NE(club::MixHash3(7, 228, 3), base);
  EXPECT_NE(club::MixHash3(7, 227, 4), base);
  EXPECT_NE(club::MixHash3(227, 7, 3), base);
}

TEST(HashUnit, TopTwentyFourBitsInUnitRange) {
  EXPECT_EQ(club::HashUnit(0), 0.0f);
  EXPECT_EQ(club::HashUnit(0xFF), 0.0f);  // the low byte is not drawn from
  EXPECT_EQ(club::HashUnit(0x80000000u), 0.5f);
  EXPECT_EQ(club::HashUnit(0xFFFFFFFFu), 1.0f - 0x1p-24f);
  EXPECT_EQ(club::HashUnit3(1, 2, 3), club::HashUnit(0x91ADE0FBu));
}

// Every distinct draw (the top 24 bits) up to h = 0xFFFFFFFF, over the widths
// the club uses and the extremes: each result lies in [lo, hi), the results
// never fall as h rises, and both ends are reached.
TEST(HashToRange, StaysInRangeOverEveryDraw) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  struct Range {
    int32_t lo, hi, last;
  } ranges[] = {
      {0, 450, 449},
      {7000, 12000, 11999},
      {-5, 5, 4},
      {0, 1, 0},
      // Wider than single precision holds exactly: the width rounds up, the
      // product still stays under it.
      {0, (1 << 24) + 3, (1 << 24) + 2},
      {kMin, kMax, kMax - 255},
  };
  for (const Range& r : ranges) {
    int32_t previous = r.lo;
    bool inRange = true, rising = true;
    for (uint32_t top = 0; top < (1u << 24); ++top) {
      const uint32_t h = (top << 8) | 0xFFu;
      const int32_t x = club::HashToRange(h, r.lo, r.hi);
      inRange = inRange && x >= r.lo && x < r.hi;
      rising = rising && x >= previous;
      previous = x;
    }
    EXPECT_TRUE(inRange) << r.lo << ".." << r.hi;
    EXPECT_TRUE(rising) << r.lo << ".." << r.hi;
    EXPECT_EQ(club::HashToRange(0, r.lo, r.hi), r.lo);
    EXPECT_EQ(club::HashToRange(0xFFFFFFFFu, r.lo, r.hi), r.last) << r.lo << ".." << r.hi;
  }
}

TEST(HashToRange, EmptyAndReversedRanges) {
  EXPECT_EQ(club::HashToRange(0xFFFFFFFFu, 42, 42), 42);
  EXPECT_EQ(club::HashToRange(0, 10, 0), 10);
  EXPECT_EQ(club::HashToRange(0xFFFFFFFFu, 10, 0), 1);
}

}  // namespace
