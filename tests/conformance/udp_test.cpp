// Non-blocking UDP on loopback, with the Windows error numbers on both sides.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/udp.h"
#include "tests/conformance/conformance.h"
#include "tests/conformance/world.h"

namespace {

using namespace platform;

// A socket bound to a free loopback port.
struct Bound {
  UdpSocket socket;
  UdpEndpoint local;
  int32_t error = kSocketOk;

  explicit Bound(bool exclusive = true) {
    error = socket.Open();
    if (error == kSocketOk) error = socket.Bind(UdpEndpoint{kIpv4Loopback, 0}, exclusive);
    if (error == kSocketOk) error = socket.LocalEndpoint(local);
  }
};

// A loopback port that nothing listens on a moment later.
uint16_t ClosedPort() {
  Bound b;
  return b.error == kSocketOk ? b.local.port : 0;
}

// Datagrams and port-unreachable reports on loopback arrive at once on every
// system, but "at once" may be just after the send returns: a receive that
// would block is tried again a little later, for ten seconds at least (only
// a datagram that never comes waits that long).
int32_t ReceiveSoon(UdpSocket& s, void* buffer, size_t capacity, size_t& received, UdpEndpoint& from) {
  int32_t e = s.ReceiveFrom(buffer, capacity, received, from);
  for (int i = 0; i < 2000 && e == kSocketErrorWouldBlock; ++i) {
    conformance::LetTimePass(5);
    e = s.ReceiveFrom(buffer, capacity, received, from);
  }
  return e;
}

// A receive after a pause long enough for anything on its way to arrive.
int32_t ReceiveAfterPause(UdpSocket& s, void* buffer, size_t capacity, size_t& received) {
  conformance::LetTimePass(100);
  UdpEndpoint from;
  return s.ReceiveFrom(buffer, capacity, received, from);
}

TEST(UdpConformance, DatagramsOnLoopback) {
  ASSERT_EQ(StartSocketLibrary(), kSocketOk);
  ASSERT_EQ(StartSocketLibrary(), kSocketOk);
  Bound receiver, sender;
  ASSERT_EQ(receiver.error, kSocketOk);
  ASSERT_EQ(sender.error, kSocketOk);
  EXPECT_EQ(receiver.local.address, kIpv4Loopback);
  EXPECT_NE(receiver.local.port, 0u);

  char buffer[64];
  size_t received = 99;
  UdpEndpoint from;
  EXPECT_EQ(receiver.socket.ReceiveFrom(buffer, sizeof(buffer), received, from), kSocketErrorWouldBlock);
  EXPECT_EQ(received, 0u);

  ASSERT_EQ(sender.socket.SendTo("beat 1", 6, receiver.local), kSocketOk);
  ASSERT_EQ(sender.socket.SendTo("", 0, receiver.local), kSocketOk);
  ASSERT_EQ(ReceiveSoon(receiver.socket, buffer, sizeof(buffer), received, from), kSocketOk);
  EXPECT_EQ(std::string(buffer, received), "beat 1");
  EXPECT_EQ(from.address, kIpv4Loopback);
  EXPECT_EQ(from.port, sender.local.port);
  // An empty datagram is a datagram.
  received = 99;
  ASSERT_EQ(ReceiveSoon(receiver.socket, buffer, sizeof(buffer), received, from), kSocketOk);
  EXPECT_EQ(received, 0u);
  EXPECT_EQ(receiver.socket.ReceiveFrom(buffer, sizeof(buffer), received, from), kSocketErrorWouldBlock);

  // Too long for the buffer: the head arrives, the rest is gone.
  ASSERT_EQ(sender.socket.SendTo("0123456789", 10, receiver.local), kSocketOk);
  ASSERT_EQ(sender.socket.SendTo("next", 4, receiver.local), kSocketOk);
  std::memset(buffer, 0, sizeof(buffer));
  EXPECT_EQ(ReceiveSoon(receiver.socket, buffer, 4, received, from), kSocketErrorMessageSize);
  EXPECT_EQ(received, 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  ASSERT_EQ(ReceiveSoon(receiver.socket, buffer, sizeof(buffer), received, from), kSocketOk);
  EXPECT_EQ(std::string(buffer, received), "next");
}

TEST(UdpConformance, ConnectedPeers) {
  ASSERT_EQ(StartSocketLibrary(), kSocketOk);
  Bound a, b, stranger;
  ASSERT_EQ(a.error, kSocketOk);
  ASSERT_EQ(b.error, kSocketOk);
  ASSERT_EQ(stranger.error, kSocketOk);
  ASSERT_EQ(a.socket.Connect(b.local), kSocketOk);
  ASSERT_EQ(b.socket.Connect(a.local), kSocketOk);

  char buffer[64];
  size_t received = 0;
  UdpEndpoint from;
  // Only the peer's datagrams arrive at a connected socket.
  ASSERT_EQ(stranger.socket.SendTo("intruder", 8, a.local), kSocketOk);
  ASSERT_EQ(b.socket.Send("hello", 5), kSocketOk);
  ASSERT_EQ(ReceiveSoon(a.socket, buffer, sizeof(buffer), received, from), kSocketOk);
  EXPECT_EQ(std::string(buffer, received), "hello");
  EXPECT_EQ(from.port, b.local.port);
  EXPECT_EQ(ReceiveAfterPause(a.socket, buffer, sizeof(buffer), received), kSocketErrorWouldBlock);
}

TEST(UdpConformance, PortUnreachable) {
  // Wine limitation: Wine reports nothing to the receive after the first
  // send, 10061 (WSAECONNREFUSED) to one after a later send, and takes no
  // notice of SIO_UDP_CONNRESET. Windows reports 10054 to the next call.
  if (conformance::UnderWine()) GTEST_SKIP() << "Wine does not report ICMP port unreachable as Windows does";
  ASSERT_EQ(StartSocketLibrary(), kSocketOk);
  const uint16_t closed = ClosedPort();
  ASSERT_NE(closed, 0u);
  char buffer[16];
  size_t received = 0;
  UdpEndpoint from;

  // A connected socket learns that nobody listens as a reset ...
  Bound told;
  ASSERT_EQ(told.error, kSocketOk);
  ASSERT_EQ(told.socket.Connect(UdpEndpoint{kIpv4Loopback, closed}), kSocketOk);
  ASSERT_EQ(told.socket.Send("ping", 4), kSocketOk);
  EXPECT_EQ(ReceiveSoon(told.socket, buffer, sizeof(buffer), received, from), kSocketErrorConnectionReset);
  EXPECT_EQ(told.socket.Receive(buffer, sizeof(buffer), received), kSocketErrorWouldBlock);

  // ... unless it asked not to hear of it, as the bridge session does; its
  // next send still goes out.
  Bound quiet;
  ASSERT_EQ(quiet.error, kSocketOk);
  ASSERT_EQ(quiet.socket.IgnorePortUnreachable(), kSocketOk);
  ASSERT_EQ(quiet.socket.Connect(UdpEndpoint{kIpv4Loopback, closed}), kSocketOk);
  ASSERT_EQ(quiet.socket.Send("ping", 4), kSocketOk);
  EXPECT_EQ(ReceiveAfterPause(quiet.socket, buffer, sizeof(buffer), received), kSocketErrorWouldBlock);
  EXPECT_EQ(quiet.socket.Send("ping", 4), kSocketOk);
  EXPECT_EQ(ReceiveAfterPause(quiet.socket, buffer, sizeof(buffer), received), kSocketErrorWouldBlock);
}

TEST(UdpConformance, ErrorNumbers) {
  ASSERT_EQ(StartSocketLibrary(), kSocketOk);
  Bound first(true);
  ASSERT_EQ(first.error, kSocketOk);
  {
    UdpSocket second;
    ASSERT_EQ(second.Open(), kSocketOk);
    EXPECT_EQ(second.Bind(first.local, true), kSocketErrorAddressInUse);
    EXPECT_TRUE(second.IsOpen());
  }
  {
    UdpSocket second;
    ASSERT_EQ(second.Open(), kSocketOk);
    EXPECT_EQ(second.Bind(first.local, false), kSocketErrorAddressInUse);
  }
  // Wine limitation: Wine binds to an address no interface has.
  if (!conformance::UnderWine()) {
    // An address no interface of this machine has (TEST-NET-1).
    UdpSocket s;
    ASSERT_EQ(s.Open(), kSocketOk);
    uint32_t address = 0;
    ASSERT_TRUE(ParseIpv4Address("192.0.2.1", address));
    EXPECT_EQ(s.Bind(UdpEndpoint{address, 0}, true), kSocketErrorAddressNotAvailable);
  }
  {
    // Longer than any IPv4 datagram can be.
    UdpSocket s;
    ASSERT_EQ(s.Open(), kSocketOk);
    static char big[65600];
    EXPECT_EQ(s.SendTo(big, 65508, first.local), kSocketErrorMessageSize);
    EXPECT_EQ(s.SendTo(big, sizeof(big), first.local), kSocketErrorMessageSize);
  }
  {
    // A socket never opened, or closed, is no socket.
    UdpSocket none;
    char buffer[4];
    size_t received = 7;
    UdpEndpoint endpoint;
    EXPECT_EQ(none.Send("x", 1), kSocketErrorNotSocket);
    EXPECT_EQ(none.Receive(buffer, sizeof(buffer), received), kSocketErrorNotSocket);
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(none.Bind(first.local, true), kSocketErrorNotSocket);
    EXPECT_EQ(none.LocalEndpoint(endpoint), kSocketErrorNotSocket);
    EXPECT_EQ(none.Connect(first.local), kSocketErrorNotSocket);
    EXPECT_EQ(none.IgnorePortUnreachable(), kSocketErrorNotSocket);
    UdpSocket closed;
    ASSERT_EQ(closed.Open(), kSocketOk);
    closed.Close();
    EXPECT_FALSE(closed.IsOpen());
    EXPECT_EQ(closed.SendTo("x", 1, first.local), kSocketErrorNotSocket);
  }
}

}  // namespace
