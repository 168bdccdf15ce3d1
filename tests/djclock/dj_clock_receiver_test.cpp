/*
 * Drives DjClockReceiver over real loopback UDP sockets. ConfigureDjClock stores port, bind
 * address, allowed sender and deck without opening anything; the first PollDjClock opens the
 * socket, and each poll drains at most 64 datagrams. Bridge status packets go to Audio() and
 * everything else goes through the OSC commit into State(). The host UDP layer can be made to fail
 * a chosen call with a chosen code through FailUdpCall. Other tests check that open and receive
 * errors stay on show until the next configure, that configure resets all state, and that the free
 * functions reach the process-wide receiver.
 */
#include <gtest/gtest.h>

#include <string>
#include <deque>
#include <vector>

#include "beat/dj_clock.h"
#include "beat/dj_clock_receiver.h"
#include "beat/dj_state.h"
#include "beat/state.h"
#include "platform/host/udp_host.h"
#include "platform/udp.h"
#include "tests/djclock/osc_test_packets.h"

using namespace beat;

using namespace osctest;
using platform::UdpEndpoint;
using platform::UdpSocket;

namespace {

class DjClockReceiverTest : public ::testing::Test {
 protected:
  // Clearing before and after each test keeps a failure injected into the host UDP layer by one
  // test from reaching the next.
  void SetUp() override { platform::host::ClearUdpFailures(); }
  void TearDown() override { platform::host::ClearUdpFailures(); }

  // Configures on a free loopback port and opens by polling once.
  void Start(const std::string& bind = "127.0.0.1", const std::string& allowed = "",
             const std::string& deck = "master") {
    // Port 0 lets the socket take any free port, which Port() reports once the first poll has
    // opened it.
    rx.ConfigureDjClock(0, bind, allowed, deck);
    ASSERT_FALSE(rx.SocketOpen());
    rx.PollDjClock(1000);
    ASSERT_TRUE(rx.SocketOpen()) << "error " << rx.LastSocketError();
    ASSERT_NE(rx.Port(), 0);
    ASSERT_TRUE(platform::ParseIpv4Address(bind, rxAddress));
  }
  UdpSocket& Sender(uint32_t address = platform::kIpv4Loopback) {
    // A deque keeps earlier senders at their addresses as more are added, so the references
    // returned here stay valid for the whole test.
    senders.emplace_back();
    UdpSocket& s = senders.back();
    EXPECT_EQ(s.Open(), 0);
    // Each sender binds to its own source address so the receiver's allowed-sender filter sees
    // that address; port 0 picks any free port.
    EXPECT_EQ(s.Bind({address, 0}, false), 0);
    return s;
  }
  void Send(UdpSocket& s, const Bytes& p) { ASSERT_EQ(s.SendTo(p.data(), p.size(), {rxAddress, rx.Port()}), 0); }

  DjClockReceiver rx;
  uint32_t rxAddress = 0;
  std::deque<UdpSocket> senders;
};

// All three datagrams arrive before one poll at 2000. Only the first commits, so packets is 1, and
// refMs and beatChangedMs take the poll's clock reading rather than a send time. The tempo of
// 300.1 refuses the second datagram whole, and the third parses but commits nothing. OSC refusals
// do not count as rejected status packets.
TEST_F(DjClockReceiverTest, OpensOnFirstPollAndCommitsWholeDatagrams) {
  Start();
  UdpSocket& tx = Sender();
  Send(tx, Bundle({Float("/bpm", 128), Float("/beat", 0.5f), False("/master/playing")}));
  Send(tx, Bundle({Float("/beat", 0.75f), Double("/bpm", 300.1)}));  // bad: nothing of it
  Send(tx, Message("/other/thing", ",s", {'a', 0, 0, 0}));           // good, but changes nothing
  rx.PollDjClock(2000);
  const DjClockState& s = rx.State();
  EXPECT_EQ(s.packets, 1u);
  EXPECT_EQ(s.bpm, 128);
  EXPECT_EQ(s.beat, 0.5);
  EXPECT_EQ(s.refMs, 2000u);
  EXPECT_EQ(s.beatChangedMs, 2000u);
  EXPECT_TRUE(s.haveBeat);
  EXPECT_FALSE(s.playing);
  EXPECT_EQ(rx.LastSocketError(), 0);
  EXPECT_EQ(rx.RejectedAudioPackets(), 0u);
}

// Seventy datagrams wait: the first poll takes 64 and the next takes the remaining 6, so the count
// goes from 64 to 70. Each beat message commits, even one that repeats an earlier value.
TEST_F(DjClockReceiverTest, AtMost64DatagramsAPoll) {
  Start();
  UdpSocket& tx = Sender();
  for (int i = 0; i < 70; ++i) Send(tx, Float("/beat", static_cast<float>(i % 2) * 0.5f));
  rx.PollDjClock(2000);
  EXPECT_EQ(rx.State().packets, 64u);
  rx.PollDjClock(2016);
  EXPECT_EQ(rx.State().packets, 70u);
}

TEST_F(DjClockReceiverTest, AllowedSenderFiltersAndDroppedDatagramsCount) {
  // Any loopback address other than 127.0.0.1 needs a named sender as well.
  Start("127.0.0.2", "127.0.0.1");
  UdpSocket& stranger = Sender(0x7F000003);
  UdpSocket& friendly = Sender(platform::kIpv4Loopback);
  for (int i = 0; i < 64; ++i) Send(stranger, Float("/bpm", 100));
  Send(friendly, Float("/bpm", 140));
  rx.PollDjClock(2000);
  // The 64 dropped datagrams use up the first poll's budget, so the friendly datagram behind them
  // is read only on the second poll.
  EXPECT_EQ(rx.State().packets, 0u);  // 64 datagrams, all dropped
  rx.PollDjClock(2016);
  EXPECT_EQ(rx.State().packets, 1u);
  EXPECT_EQ(rx.State().bpm, 140);
  // The sender filter applies to status packets too: one from the stranger leaves Audio invalid.
  Send(stranger, AudioStatus({}));
  rx.PollDjClock(2032);
  EXPECT_FALSE(rx.Audio().valid);
}

// A good status packet lands in Audio at the poll's time and leaves the OSC state alone. A bad
// version is counted in RejectedAudioPackets and changes nothing else. The status therefore stays
// fresh until 5000, which is 2000 ms after 3000, and reads 0 from 5001.
TEST_F(DjClockReceiverTest, StatusPacketsGoToTheBridgeStatusOnly) {
  Start();
  UdpSocket& tx = Sender();
  AudioFields bad;
  bad.version = 2;
  Send(tx, AudioStatus({}));
  rx.PollDjClock(3000);
  ASSERT_TRUE(rx.Audio().valid);
  EXPECT_EQ(rx.Audio().packets, 1u);
  EXPECT_EQ(rx.Audio().receivedMs, 3000u);
  EXPECT_EQ(rx.State().packets, 0u);

  Send(tx, AudioStatus(bad));
  rx.PollDjClock(3500);
  EXPECT_EQ(rx.RejectedAudioPackets(), 1u);
  EXPECT_EQ(rx.Audio().packets, 1u);
  EXPECT_EQ(rx.Audio().receivedMs, 3000u);
  EXPECT_EQ(beat::GetDjAudioState(rx.Audio(), 5000), 3);
  EXPECT_EQ(beat::GetDjAudioState(rx.Audio(), 5001), 0);

  // Same address, one byte shorter: an OSC message like any other, and a bad one.
  Bytes shortStatus = AudioStatus({});
  // At 60 bytes the datagram is no longer taken as a status packet; the OSC parser refuses it, so
  // neither counter moves.
  shortStatus.resize(60);
  Send(tx, shortStatus);
  rx.PollDjClock(3600);
  EXPECT_EQ(rx.RejectedAudioPackets(), 1u);
  EXPECT_EQ(rx.State().packets, 0u);
}

// The 4100-character address makes the datagram longer than the largest OSC datagram. The poll
// stops without recording an error and leaves the tempo 130 datagram queued behind it, which the
// next poll commits.
TEST_F(DjClockReceiverTest, OversizedDatagramEndsThePollQuietly) {
  Start();
  UdpSocket& tx = Sender();
  Bytes huge = Bundle({Float("/bpm", 128), Message("/" + std::string(4100, 'x'), ",")});
  Send(tx, huge);
  Send(tx, Float("/bpm", 130));
  rx.PollDjClock(2000);
  EXPECT_EQ(rx.LastSocketError(), 0);
  EXPECT_EQ(rx.State().packets, 0u);
  rx.PollDjClock(2016);
  EXPECT_EQ(rx.State().packets, 1u);
  EXPECT_EQ(rx.State().bpm, 130);
}

// Every case fails at the first poll and stays closed, though OpenAttempted is set. One error code
// covers well-formed addresses that may not be bound without a named sender, meaning any address
// other than 127.0.0.1. The other covers text in either field that is not a plain dotted IPv4
// address.
TEST_F(DjClockReceiverTest, RefusedBindAddressesNeverOpen) {
  struct Case {
    const char* bind;
    const char* allowed;
    int32_t error;
  };
  const std::vector<Case> cases = {
      {"0.0.0.0", "", 10013},
      {"127.0.0.2", "", 10013},
      {"192.168.1.20", "", 10013},
      {"localhost", "", 10022},
      {"127.0.0.1 ", "", 10022},
      {"", "", 10022},
      {"127.0.0.1", "my-laptop", 10022},
      {"0.0.0.0", "127.0.0.256", 10022},
  };
  for (const Case& c : cases) {
    rx.ConfigureDjClock(0, c.bind, c.allowed, "master");
    rx.PollDjClock(1000);
    EXPECT_FALSE(rx.SocketOpen()) << c.bind;
    EXPECT_TRUE(rx.OpenAttempted()) << c.bind;
    EXPECT_EQ(rx.LastSocketError(), c.error) << "bind '" << c.bind << "' sender '" << c.allowed << "'";
  }
}

TEST_F(DjClockReceiverTest, FailedOpenWaitsForTheNextConfigure) {
  // holder takes a loopback port first so that the receiver's bind to the same port fails.
  UdpSocket holder;
  ASSERT_EQ(holder.Open(), 0);
  ASSERT_EQ(holder.Bind({platform::kIpv4Loopback, 0}, true), 0);
  UdpEndpoint held;
  ASSERT_EQ(holder.LocalEndpoint(held), 0);

  rx.ConfigureDjClock(held.port, "127.0.0.1", "", "master");
  rx.PollDjClock(1000);
  EXPECT_FALSE(rx.SocketOpen());
  EXPECT_EQ(rx.LastSocketError(), platform::kSocketErrorAddressInUse);
  // Port() still reports the configured port after a failed open.
  EXPECT_EQ(rx.Port(), held.port);

  holder.Close();
  rx.PollDjClock(1016);  // the port is free now, but no retry before a configure
  EXPECT_FALSE(rx.SocketOpen());
  EXPECT_EQ(rx.LastSocketError(), platform::kSocketErrorAddressInUse);

  rx.ConfigureDjClock(held.port, "127.0.0.1", "", "master");
  // Configure clears the stored error at once, before any open is tried.
  EXPECT_EQ(rx.LastSocketError(), 0);
  rx.PollDjClock(1032);
  EXPECT_TRUE(rx.SocketOpen());
  EXPECT_EQ(rx.Port(), held.port);

  // The socket library's start fails the same way and is tried again only
  // after a configure.
  beat::DjClockReceiver other;
  // The next startup call is made to fail with this code, and the receiver keeps the code as its
  // error.
  platform::host::FailUdpCall(platform::host::UdpCall::Startup, 10091);
  other.ConfigureDjClock(0, "127.0.0.1", "", "master");
  other.PollDjClock(1000);
  EXPECT_EQ(other.LastSocketError(), 10091);
  platform::host::ClearUdpFailures();
  other.PollDjClock(1016);
  EXPECT_FALSE(other.SocketOpen());
  other.ConfigureDjClock(0, "127.0.0.1", "", "master");
  other.PollDjClock(1032);
  EXPECT_TRUE(other.SocketOpen());
}

// Would-block and message-size leave the stored error at 0, while connection reset and network
// down are kept. In each case the queued datagram is still read by the next poll once failures are
// cleared. Start reconfigures each round, which resets the state and the error.
TEST_F(DjClockReceiverTest, ReceiveErrors) {
  struct Case {
    int32_t error;
    int32_t stored;
  };
  const std::vector<Case> cases = {
      {platform::kSocketErrorWouldBlock, 0},
      {platform::kSocketErrorMessageSize, 0},
      {platform::kSocketErrorConnectionReset, platform::kSocketErrorConnectionReset},
      {platform::kSocketErrorNetworkDown, platform::kSocketErrorNetworkDown},
  };
  for (const Case& c : cases) {
    Start();
    UdpSocket& tx = Sender();
    Send(tx, Float("/bpm", 128));
    platform::host::FailUdpCall(platform::host::UdpCall::Receive, c.error);
    rx.PollDjClock(2000);
    EXPECT_EQ(rx.LastSocketError(), c.stored) << c.error;
    EXPECT_EQ(rx.State().packets, 0u) << c.error;
    platform::host::ClearUdpFailures();
    // The clock keeps polling; the error stays on show until the next configure.
    rx.PollDjClock(2016);
    EXPECT_EQ(rx.State().packets, 1u) << c.error;
    EXPECT_EQ(rx.LastSocketError(), c.stored) << c.error;
  }
}

// One poll commits an OSC bundle, a good status packet and a rejected one. Reconfiguring then
// drops all of it: the socket is closed and not yet attempted, packets, tempo and beat are
// cleared, playing is back to true, the new deck name is stored, Audio is invalid with delayMs -1,
// and the rejected count is 0.
TEST_F(DjClockReceiverTest, ConfigureForgetsEverything) {
  Start();
  UdpSocket& tx = Sender();
  AudioFields bad;
  bad.state = 9;
  Send(tx, Bundle({Float("/bpm", 128), Float("/beat", 0.5f), False("/master/playing")}));
  Send(tx, AudioStatus({}));
  Send(tx, AudioStatus(bad));
  rx.PollDjClock(2000);
  ASSERT_EQ(rx.State().packets, 1u);
  ASSERT_TRUE(rx.Audio().valid);
  ASSERT_EQ(rx.RejectedAudioPackets(), 1u);

  rx.ConfigureDjClock(0, "127.0.0.1", "", "B");
  EXPECT_FALSE(rx.SocketOpen());
  EXPECT_FALSE(rx.OpenAttempted());
  const DjClockState& s = rx.State();
  EXPECT_EQ(s.packets, 0u);
  EXPECT_EQ(s.bpm, 0);
  EXPECT_FALSE(s.haveBeat);
  EXPECT_TRUE(s.playing);
  EXPECT_EQ(s.deck, "B");
  EXPECT_FALSE(rx.Audio().valid);
  EXPECT_EQ(rx.Audio().delayMs, -1);
  EXPECT_EQ(rx.RejectedAudioPackets(), 0u);

  // The new deck is the one listened to.
  Start("127.0.0.1", "", "B");
  UdpSocket& tx2 = Sender();
  // On deck B the root /bpm is ignored without fault, so the bundle commits and only
  // /B/bpm/current sets the tempo, to 96.
  Send(tx2, Bundle({Float("/bpm", 128), Float("/B/bpm/current", 96)}));
  rx.PollDjClock(3000);
  EXPECT_EQ(rx.State().bpm, 96);
}

// The free ConfigureDjClock configures the process-wide receiver that GetDjClockReceiver returns;
// configuring again closes the socket it had opened, and reopening waits for the next poll.
TEST(DjClockProcess, ConfigureReachesTheOneReceiver) {
  beat::ConfigureDjClock(0, "127.0.0.1", "", "deck2");
  EXPECT_EQ(beat::GetDjClockReceiver().State().deck, "deck2");
  EXPECT_EQ(beat::GetDjClockReceiver().Port(), 0);
  beat::GetDjClockReceiver().PollDjClock(1000);
  EXPECT_TRUE(beat::GetDjClockReceiver().SocketOpen());
  beat::ConfigureDjClock(beat::kDjClockDefaultPort, "127.0.0.1", "", "master");
  EXPECT_FALSE(beat::GetDjClockReceiver().SocketOpen());
  EXPECT_EQ(beat::GetDjClockReceiver().Port(), beat::kDjClockDefaultPort);
}

// GetDjModeState reads the shared Beat() flags: 0 while DjMode is off, whatever DjClockLive says;
// 1 in DJ mode without a live clock; 2 with both set.
TEST(DjClockProcess, ModeState) {
  struct Case {
    bool mode, live;
    int32_t state;
  };
  for (Case c : {Case{false, false, 0}, Case{false, true, 0}, Case{true, false, 1}, Case{true, true, 2}}) {
    beat::Beat().DjMode = c.mode;
    beat::Beat().DjClockLive = c.live;
    EXPECT_EQ(beat::GetDjModeState(), c.state) << c.mode << c.live;
  }
  // Both flags go back to false so later tests in the process start with them off.
  beat::Beat().DjMode = false;
  beat::Beat().DjClockLive = false;
}

}  // namespace
