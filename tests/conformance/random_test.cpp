// The system's random bytes, which the handshake nonces come from.
#include <cstdint>
#include <cstring>

#include "platform/random.h"
#include "tests/conformance/conformance.h"

namespace {

TEST(RandomConformance, FillsWithFreshBytes) {
  uint8_t first[64] = {}, second[64] = {};
  ASSERT_TRUE(platform::FillSystemRandom(first, sizeof(first)));
  ASSERT_TRUE(platform::FillSystemRandom(second, sizeof(second)));
  // Equal 64-byte draws, or an all-zero one, would mean no draw happened.
  EXPECT_NE(std::memcmp(first, second, sizeof(first)), 0);
  const uint8_t zero[64] = {};
  EXPECT_NE(std::memcmp(first, zero, sizeof(first)), 0);
  EXPECT_TRUE(platform::FillSystemRandom(first, 0));
}

}  // namespace
