// The handshake against bytes computed by an independent implementation
// (the figures in the README's bridge protocol section).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/bridge_session.h"
#include "net/session_labels.h"
#include "tests/net/net_test_util.h"
#include "tests/session/session_fixture.h"

using namespace net;
using sessiontest::SessionTest;

namespace {

// Fills a key with first, first+1, ... so the test inputs can be written without tables.
SessionKey Sequence(uint8_t first) {
  SessionKey key;
  for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(first + i);
  return key;
}

// Expected direction keys, in hex, for the inputs built in KnownAnswers.
const char kClientToBridge[] = "86f4e86ee24dfdd92de945ce96ceb2ea864489febf312eda5337dbbbfcbe9f36";
const char kBridgeToClient[] = "858dbbdf151c9b53dcb10675c00891036806e141b8c5b014f656c08485f7fbf2";
// A complete server hello in hex that must be accepted for token Sequence(0) and a client nonce of
// 0x10 up to 0x1f.
const char kServerHello[] =
    "5a510102cdab00000000000000000000101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f07000000"
    "0000ede351cc35d3e1bb7723eb68b67de19d";

// The two directions use the same token, client nonce and server bytes and differ only in their
// label, so each must produce its own expected key.
TEST(KeyDerivation, KnownAnswers) {
  const SessionKey token = Sequence(0);
  HandshakeNonce client;
  for (size_t i = 0; i < client.size(); ++i) client[i] = uint8_t(0x10 + i);
  const SessionKey server = Sequence(0x20);
  const SessionKey toBridge = DeriveDirectionKey(kClientToBridgeLabel, token, client, server.data());
  const SessionKey toClient = DeriveDirectionKey(kBridgeToClientLabel, token, client, server.data());
  EXPECT_EQ(nettest::ToHex(toBridge.data(), 32), kClientToBridge);
  EXPECT_EQ(nettest::ToHex(toClient.data(), 32), kBridgeToClient);
}

TEST_F(SessionTest, AcceptsAServerHelloBuiltElsewhere) {
  testbridge::TestBridge bridge(0xabcd, Sequence(0));
  ASSERT_TRUE(CatchSessionToken(bridge.Token()));
  Tick();
  ASSERT_EQ(bridge.Receive(1), 1u);
  // The nonce of the hello answered by the figures.
  for (size_t i = 0; i < session_.clientNonce.size(); ++i) session_.clientNonce[i] = uint8_t(0x10 + i);
  bridge.SendRaw(nettest::FromHex(kServerHello));
  ASSERT_TRUE(TickUntil([&] { return session_.state == kSessionUp; }));
  EXPECT_EQ(nettest::ToHex(session_.channel.clientToBridgeKey.data(), 32), kClientToBridge);
  EXPECT_EQ(nettest::ToHex(session_.channel.bridgeToClientKey.data(), 32), kBridgeToClient);
  // The report's epoch 7 comes from the fixed datagram.
  EXPECT_EQ(sessiontest::Reports().back(), "session 0000abcd up (bridge epoch 7)");
}

}  // namespace
