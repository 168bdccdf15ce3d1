// The far end of a session as the tests' and the scenarios' bridges play it:
// its record of what the client delivered, over a session far longer than
// any test's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/datagram.h"
#include "net/session_channel.h"
#include "sim/scenario/bridge_peer.h"

namespace {

// A latest value a frame, as the club's state line goes out: the bridge
// keeps the newest texts in their order and counts them all.
TEST(BridgePeer, ALongSessionKeepsOnlyTheLatestDeliveredTexts) {
  net::SessionKey tokenKey{};
  for (size_t i = 0; i < tokenKey.size(); ++i) tokenKey[i] = static_cast<uint8_t>(i + 1);
  scenario::BridgePeer bridge(0xabcd, tokenKey);
  const uint8_t clientNonce[16] = {0x10};
  uint64_t now = 1000;
  bridge.Answer(clientNonce, 7, 0, now);
  net::SessionChannel client(0xabcd);
  client.Arm(bridge.toBridgeKey, bridge.toClientKey, 0, now);

  constexpr size_t kKept = scenario::BridgePeer::kDeliveredKept;
  const size_t texts = 3 * kKept + 5;
  for (size_t i = 1; i <= texts; ++i) {
    now += 100;
    ASSERT_TRUE(client.QueueSessionMessage(net::kTagClubUiState, "ui " + std::to_string(i), false));
    for (const std::vector<uint8_t>& datagram : client.PackOutgoing(now, true)) {
      net::DatagramHeader header;
      bool accepted = false;
      ASSERT_TRUE(bridge.Take(datagram.data(), datagram.size(), now, header, accepted));
      ASSERT_TRUE(accepted) << i;
    }
  }
  EXPECT_EQ(bridge.deliveredCount, texts);
  ASSERT_EQ(bridge.delivered.size(), kKept);
  EXPECT_EQ(bridge.delivered.front().text, "ui " + std::to_string(texts - kKept + 1));
  EXPECT_EQ(bridge.delivered.back().text, "ui " + std::to_string(texts));
}

}  // namespace
