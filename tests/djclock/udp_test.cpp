/*
 * Tests the host platform UDP layer in two parts: strict dotted-decimal IPv4 parsing, then real
 * loopback sockets. The loopback tests cover non-blocking receive, oversized datagrams, exclusive
 * binding, connected peers, moved handles and injected call failures. The UdpLoopback fixture
 * clears injected failures before and after each test, so a FailUdpCall left armed by one test
 * cannot fail a call in the next. Every socket call is checked by the result code it returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/udp_host.h"
#include "platform/udp.h"

using namespace platform;

namespace {

TEST(Ipv4Address, DottedDecimalOnly) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t address;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1", true, 0x7F000001u},
      {"0.0.0.0", true, 0},
      {"255.255.255.255", true, 0xFFFFFFFFu},
      {"10.1.2.3", true, 0x0A010203u},
      {"256.0.0.1", false, 0},
      {"127.0.0", false, 0},
      {"127.0.0.1.5", false, 0},
      {"127.0.0.01", false, 0},
      {"127.000.0.1", false, 0},
      {"0127.0.0.1", false, 0},
      {"1234.0.0.1", false, 0},
      {" 127.0.0.1", false, 0},
      {"127.0.0.1 ", false, 0},
      {"127..0.1", false, 0},
      {"+1.0.0.1", false, 0},
      {"localhost", false, 0},
      {"::1", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    // The sentinel means a passing parse must really write the address; after a failed parse the
    // value is not checked.
    uint32_t a = 0xDEADBEEF;
    EXPECT_EQ(ParseIpv4Address(c.text, a), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(a, c.address) << c.text;
    }
  }
}

class UdpLoopback : public ::testing::Test {
 protected:
  void SetUp() override { host::ClearUdpFailures(); }
  void TearDown() override { host::ClearUdpFailures(); }

  // Binding to port 0 lets the system choose a free port, and LocalEndpoint reads it back so other
  // sockets can aim at it. With the true flag, ExclusivePortAndClosedSocket expects a second bind
  // to the same endpoint to fail.
  static UdpEndpoint BindLoopback(UdpSocket& s, uint32_t address = kIpv4Loopback) {
    EXPECT_EQ(s.Open(), kSocketOk);
    EXPECT_EQ(s.Bind({address, 0}, true), kSocketOk);
    UdpEndpoint e;
    EXPECT_EQ(s.LocalEndpoint(e), kSocketOk);
    return e;
  }
};

TEST_F(UdpLoopback, BoundReceiverSeesSenderAndNeverBlocks) {
  UdpSocket rx, tx;
  UdpEndpoint rxEnd = BindLoopback(rx), txEnd = BindLoopback(tx);
  EXPECT_EQ(rxEnd.address, kIpv4Loopback);
  EXPECT_NE(rxEnd.port, 0);

  uint8_t buffer[16];
  // The 99 shows that a would-block receive resets the count to zero.
  size_t n = 99;
  UdpEndpoint from;
  EXPECT_EQ(rx.ReceiveFrom(buffer, sizeof(buffer), n, from), kSocketErrorWouldBlock);
  EXPECT_EQ(n, 0u);

  const uint8_t hello[5] = {'h', 'e', 'l', 'l', 'o'};
  ASSERT_EQ(tx.SendTo(hello, 5, rxEnd), kSocketOk);
  ASSERT_EQ(rx.ReceiveFrom(buffer, sizeof(buffer), n, from), kSocketOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n), "hello");
  EXPECT_EQ(from.address, txEnd.address);
  EXPECT_EQ(from.port, txEnd.port);

  // Too long for the buffer: reported as Windows does, and gone.
  std::vector<uint8_t> big(100, 'x');
  ASSERT_EQ(tx.SendTo(big.data(), big.size(), rxEnd), kSocketOk);
  // The would-block that follows shows the oversized datagram was dropped, not left queued for a
  // second try.
  EXPECT_EQ(rx.ReceiveFrom(buffer, sizeof(buffer), n, from), kSocketErrorMessageSize);
  EXPECT_EQ(rx.ReceiveFrom(buffer, sizeof(buffer), n, from), kSocketErrorWouldBlock);
}

TEST_F(UdpLoopback, ExclusivePortAndClosedSocket) {
  UdpSocket a, b;
  UdpEndpoint e = BindLoopback(a);
  ASSERT_EQ(b.Open(), kSocketOk);
  // This bind is tried while the first socket still holds the endpoint; after Close the same bind
  // must succeed.
  EXPECT_EQ(b.Bind(e, true), kSocketErrorAddressInUse);
  a.Close();
  EXPECT_FALSE(a.IsOpen());
  EXPECT_EQ(b.Bind(e, true), kSocketOk);
  uint8_t buffer[4];
  size_t n;
  // A closed socket is expected to report not-socket for both directions.
  EXPECT_EQ(a.Receive(buffer, sizeof(buffer), n), kSocketErrorNotSocket);
  EXPECT_EQ(a.Send(buffer, sizeof(buffer)), kSocketErrorNotSocket);
}

// The shape the bridge session uses: a connected socket that sends without
// naming the peer and hears only that peer.
TEST_F(UdpLoopback, ConnectedPeer) {
  UdpSocket peer, other, client;
  UdpEndpoint peerEnd = BindLoopback(peer), otherEnd = BindLoopback(other);
  UdpEndpoint clientEnd = BindLoopback(client);
  ASSERT_EQ(client.Connect(peerEnd), kSocketOk);

  const uint8_t ping[4] = {1, 2, 3, 4};
  ASSERT_EQ(client.Send(ping, 4), kSocketOk);
  uint8_t buffer[8];
  size_t n;
  UdpEndpoint from;
  ASSERT_EQ(peer.ReceiveFrom(buffer, sizeof(buffer), n, from), kSocketOk);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(from.port, clientEnd.port);

  // This datagram from a third socket is sent before the peer's three bytes, so if it were not
  // filtered the next Receive would return 4 bytes instead of 3.
  ASSERT_EQ(other.SendTo(ping, 4, clientEnd), kSocketOk);  // not the peer: filtered
  ASSERT_EQ(peer.SendTo(ping, 3, clientEnd), kSocketOk);
  ASSERT_EQ(client.Receive(buffer, sizeof(buffer), n), kSocketOk);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(client.Receive(buffer, sizeof(buffer), n), kSocketErrorWouldBlock);

  // A peer that went away shows as a reset on the next receive.
  peer.Close();
  ASSERT_EQ(client.Send(ping, 4), kSocketOk);
  int32_t e = client.Receive(buffer, sizeof(buffer), n);
  // The closed port's report may not have come back before this receive, so either result passes.
  EXPECT_TRUE(e == kSocketErrorConnectionReset || e == kSocketErrorWouldBlock) << e;
  (void)otherEnd;
}

TEST_F(UdpLoopback, MovedSocketKeepsItsHandle) {
  UdpSocket a;
  UdpEndpoint e = BindLoopback(a);
  UdpSocket b(std::move(a));
  // The moved-from socket must read as closed, and the unchanged port shows the same handle moved
  // rather than a new one being opened.
  EXPECT_FALSE(a.IsOpen());
  ASSERT_TRUE(b.IsOpen());
  UdpEndpoint again;
  ASSERT_EQ(b.LocalEndpoint(again), kSocketOk);
  EXPECT_EQ(again.port, e.port);
  UdpSocket c;
  c = std::move(b);
  EXPECT_TRUE(c.IsOpen());
  EXPECT_FALSE(b.IsOpen());
}

TEST_F(UdpLoopback, InjectedFailures) {
  // Only Open is made to fail here; the clear before BindLoopback lets the real open go through.
  host::FailUdpCall(host::UdpCall::Open, kSocketErrorTooManySockets);
  UdpSocket s;
  EXPECT_EQ(s.Open(), kSocketErrorTooManySockets);
  EXPECT_FALSE(s.IsOpen());
  host::ClearUdpFailures();
  UdpEndpoint e = BindLoopback(s);
  // Injected failures affect only the named call, so Open and Bind above still work while Receive
  // and then Send fail with the given codes.
  host::FailUdpCall(host::UdpCall::Receive, kSocketErrorNetworkDown);
  uint8_t b[4];
  size_t n;
  EXPECT_EQ(s.Receive(b, 4, n), kSocketErrorNetworkDown);
  host::FailUdpCall(host::UdpCall::Send, kSocketErrorNoBuffers);
  EXPECT_EQ(s.SendTo(b, 4, e), kSocketErrorNoBuffers);
}

}  // namespace
