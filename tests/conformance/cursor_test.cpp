// The cursor display count: each call moves it by one and answers where it is.
#include "platform/cursor.h"
#include "tests/conformance/conformance.h"

namespace {

TEST(CursorConformance, EachCallMovesTheCountByOne) {
  const int32_t hidden = platform::ShowCursor(false);
  const int32_t hiddenTwice = platform::ShowCursor(false);
  EXPECT_EQ(hiddenTwice, hidden - 1);
  EXPECT_EQ(platform::ShowCursor(true), hidden);
  EXPECT_EQ(platform::ShowCursor(true), hidden + 1);
}

}  // namespace
