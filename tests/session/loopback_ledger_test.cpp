// What the scenario world's bridge leans on to read exactly what the
// plug-in sent, and to send only what the plug-in will find in its next
// frame: a send counts once it went out, through the connected socket or to
// an address of 127.0.0.1, by port; the wait sees a datagram that reached
// the socket connected to the port, and none without one.
#include <gtest/gtest.h>

#include "platform/host/udp_host.h"
#include "platform/udp.h"

namespace {

uint16_t PortOf(const platform::UdpSocket& s) {
  platform::UdpEndpoint local;
  s.LocalEndpoint(local);
  return local.port;
}

TEST(LoopbackLedger, CountsTheSendsToAPortAndWaitsForWhatReachedItsSocket) {
  using platform::host::AwaitDatagramFrom;
  using platform::host::DatagramsSentTo;
  platform::UdpSocket bridge, plugin, other;
  for (platform::UdpSocket* s : {&bridge, &plugin, &other}) {
    ASSERT_EQ(s->Open(), platform::kSocketOk);
    ASSERT_EQ(s->Bind({platform::kIpv4Loopback, 0}, true), platform::kSocketOk);
  }
  const uint16_t port = PortOf(bridge);
  ASSERT_EQ(plugin.Connect({platform::kIpv4Loopback, port}), platform::kSocketOk);
  // Counted for the process: a port may have served a socket before.
  const uint64_t before = DatagramsSentTo(port);

  const char text[] = "ZQ";
  ASSERT_EQ(plugin.Send(text, 2), platform::kSocketOk);
  ASSERT_EQ(other.SendTo(text, 2, {platform::kIpv4Loopback, port}), platform::kSocketOk);
  ASSERT_EQ(other.SendTo(text, 2, {platform::kIpv4Loopback, PortOf(plugin)}), platform::kSocketOk);
  EXPECT_EQ(DatagramsSentTo(port) - before, 2u) << "the one to the plug-in's socket is not the bridge's";

  // Connected to the bridge, the plug-in's socket takes only the bridge's.
  EXPECT_FALSE(AwaitDatagramFrom(port, 20));
  char buffer[8];
  size_t n = 0;
  platform::UdpEndpoint from;
  ASSERT_EQ(bridge.ReceiveFrom(buffer, sizeof buffer, n, from), platform::kSocketOk);
  ASSERT_EQ(bridge.SendTo(text, 2, from), platform::kSocketOk);
  EXPECT_TRUE(AwaitDatagramFrom(port, 10000));
  ASSERT_EQ(plugin.Receive(buffer, sizeof buffer, n), platform::kSocketOk);
  EXPECT_FALSE(AwaitDatagramFrom(port, 20)) << "read, it is gone";

  plugin.Close();
  EXPECT_FALSE(AwaitDatagramFrom(port, 0)) << "no socket is connected to the port any more";
}

}  // namespace
