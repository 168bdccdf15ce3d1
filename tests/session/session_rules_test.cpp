// What the message calls accept in each state, and the transport faults the
// session shrugs off or reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/bridge_session.h"
#include "net/session_channel.h"
#include "platform/host/random_host.h"
#include "platform/host/udp_host.h"
#include "tests/session/session_fixture.h"

using namespace net;
using sessiontest::kSessionId;
using sessiontest::SessionTest;
using sessiontest::TokenKey;

namespace {

// On loopback a datagram reaches the receiving socket within its send, in
// the order sent. A case that counts what one tick takes in still has the
// socket hold one before it ticks, rather than sleeping a fixed time; the
// bound is only reached by a fault.
constexpr int kArrivalMs = 10000;

struct Offer {
  uint8_t tag;
  bool reliable;
  bool queued;
};

// Offers each text and checks where it went: the unacked queue for reliable
// texts, the pending latest values otherwise.
void ExpectOffers(BridgeSession& s, const std::vector<Offer>& offers, const char* state) {
  for (const Offer& o : offers) {
    const size_t unacked = s.channel.unacked.size();
    s.channel.pendingLatest.erase(o.tag);
    EXPECT_TRUE(SendSessionEvent(s, o.tag, "text " + std::to_string(o.tag), o.reliable))
        << state << " tag " << int(o.tag);
    if (o.reliable) {
      EXPECT_EQ(s.channel.unacked.size(), unacked + (o.queued ? 1 : 0)) << state << " tag " << int(o.tag);
    } else {
      EXPECT_EQ(s.channel.pendingLatest.count(o.tag), o.queued ? 1u : 0u) << state << " tag " << int(o.tag);
    }
  }
}

TEST_F(SessionTest, MessageCallsFollowStateAndTag) {
  // Enabled without a token: the callers write their files.
  std::string out;
  EXPECT_FALSE(SendSessionEvent(session_, kTagClubImpact, "x", true));
  EXPECT_FALSE(SendSessionEvent(session_, kTagClubUiState, "x", false));
  EXPECT_FALSE(PopSessionEvent(session_, kTagClubControl, out));

  ASSERT_TRUE(CatchSessionToken(bridge_.Token()));
  Tick();
  ASSERT_EQ(session_.state, kSessionHello);
  ExpectOffers(session_,
               {{kTagTaxiExit, true, true}, {kTagClubCameraEvent, true, true}, {kTagClubImpact, true, true},
                {kTagClubEscortEvent, true, true}, {kTagClientInfo, true, true}, {kTagClubControl, true, false},
                {kTagTaxiStepAck, true, false}, {kTagClubUiState, false, false}, {kTagTaxiStepAck, false, false}},
               "hello");

  session_ = BridgeSession();
  ApplyNetSettings(session_, NetSettings{true, "", 0});
  BringUp(bridge_);
  ExpectOffers(session_,
               {{kTagTaxiStepAck, false, true}, {kTagClubUiState, false, true}, {kTagTaxiStep, false, false},
                {kTagClubImpact, false, false}, {kTagTaxiExit, true, true}, {kTagClubUiState, true, false},
                {kTagTaxiStep, true, false}, {200, true, false}},
               "up");

  // Line ends go; a text the channel refuses is still reported as sent.
  session_.channel.unacked.clear();
  EXPECT_TRUE(SendSessionEvent(session_, kTagClubImpact, "hit 1\r\n\n\r", true));
  ASSERT_EQ(session_.channel.unacked.size(), 1u);
  EXPECT_EQ(session_.channel.unacked.begin()->second.text, "hit 1");
  EXPECT_TRUE(SendSessionEvent(session_, kTagClubImpact, "tab\there", true));
  EXPECT_EQ(session_.channel.unacked.size(), 1u);
}

TEST_F(SessionTest, ATextTheChannelRefusesIsLoggedOncePerRun) {
  using sessiontest::Reports;
  BringUp(bridge_);
  Reports().clear();
  ASSERT_FALSE(net::Net().refusedTextLogged);

  // Accepted texts and texts the state drops say nothing.
  EXPECT_TRUE(SendSessionEvent(session_, kTagClubImpact, "hit 1", true));
  EXPECT_TRUE(SendSessionEvent(session_, kTagClubUiState, "ui 1", false));
  EXPECT_TRUE(SendSessionEvent(session_, kTagTaxiStep, "bad\tbyte", false));  // a tag that is never sent
  EXPECT_TRUE(Reports().empty());

  // The first refusal: one line, and the caller still hears "sent".
  EXPECT_TRUE(SendSessionEvent(session_, kTagClubImpact, "tab\there", true));
  EXPECT_EQ(Reports(), std::vector<std::string>{"session text refused, not sent: ClubImpact (6, reliable), 8 bytes, a "
                                                "byte outside 0x20..0x7E; further refusals of this run are not "
                                                "logged"});
  EXPECT_TRUE(net::Net().refusedTextLogged);
  // Every later one of the run is silent, whatever its reason.
  EXPECT_TRUE(SendSessionEvent(session_, kTagClubUiState, "\x7f", false));
  EXPECT_TRUE(SendSessionEvent(session_, kTagClubImpact, std::string(kMaxSessionText + 1, 'a'), true));
  EXPECT_EQ(Reports().size(), 1u);

  // The other reasons, each as the first of a run.
  struct Case {
    uint8_t tag;
    std::string text;
    bool reliable;
    size_t unacked;  // reliable texts already waiting
    std::string line;
  } cases[] = {
      {kTagClubUiState, "ui \x80", false, 0,
       "session text refused, not sent: ClubUiState (8, latest), 4 bytes, a byte outside 0x20..0x7E"},
      {kTagTaxiExit, std::string(kMaxSessionText + 1, 'a'), true, 0,
       "session text refused, not sent: TaxiExit (4, reliable), 1101 bytes, longer than 1100 bytes"},
      {kTagClubEscortEvent, "escort 1", true, kMaxUnackedMessages,
       "session text refused, not sent: ClubEscortEvent (7, reliable), 8 bytes, 512 reliable texts "
       "unacknowledged (the limit)"},
  };
  for (const Case& c : cases) {
    Reports().clear();
    net::Net().refusedTextLogged = false;
    session_.channel.unacked.clear();
    for (size_t i = 0; i < c.unacked; ++i)
      ASSERT_TRUE(session_.channel.QueueSessionMessage(kTagClubImpact, "wait " + std::to_string(i), true));
    EXPECT_TRUE(SendSessionEvent(session_, c.tag, c.text, c.reliable)) << c.line;
    EXPECT_EQ(Reports(), std::vector<std::string>{c.line + "; further refusals of this run are not logged"});
    EXPECT_EQ(session_.channel.unacked.size(), c.unacked) << c.line;
  }
}

TEST_F(SessionTest, DisabledSessionDoesNothing) {
  BringUp(bridge_);
  bridge_.channel.QueueSessionMessage(kTagClubControl, "13 1", true);
  bridge_.Flush();
  ASSERT_TRUE(TickUntil([&] { return session_.inbound.size() == 1; }));

  ApplyNetSettings(session_, NetSettings{false, "", 0});
  std::string out;
  EXPECT_FALSE(SendSessionEvent(session_, kTagClubImpact, "x", true));
  EXPECT_FALSE(PopSessionEvent(session_, kTagClubControl, out));
  const uint32_t sent = session_.sent;
  ASSERT_TRUE(CatchSessionToken(bridge_.Token()));
  platform::host::AdvanceTickMs(30000);
  Tick();
  EXPECT_EQ(session_.sent, sent);
  EXPECT_EQ(session_.state, kSessionUp) << "no tick, so no time-out either";
  EXPECT_TRUE(session_.socket.IsOpen()) << "the socket stays open";
  EXPECT_TRUE(TakePendingToken(out)) << "the token waits for an enabled tick";

  // The process-wide session answers the same way while disabled.
  BridgeSession& global = GetBridgeSession();
  EXPECT_EQ(&GetBridgeSession(), &global);
  ApplyNetSettings(global, NetSettings{false, "", 0});
  EXPECT_FALSE(SendSessionEvent(kTagClubImpact, "x", true));
  EXPECT_FALSE(PopSessionEvent(kTagTaxiStep, out));
}

TEST_F(SessionTest, ReceiveFaults) {
  BringUp(bridge_);
  struct Case {
    int32_t error;
    const char* text;
  } cases[] = {{10035, ""}, {10054, ""}, {10040, ""}, {10050, "recv 10050"}, {10014, "recv 10014"}};
  for (const Case& c : cases) {
    session_.error.clear();
    platform::host::FailUdpCall(platform::host::UdpCall::Receive, c.error);
    Tick();
    platform::host::ClearUdpFailures();
    EXPECT_EQ(session_.error, c.text) << c.error;
  }
  session_.error.clear();

  // A datagram too large for the receive buffer ends that tick's loop
  // without a word; what follows it waits for the next tick.
  const SessionKey key = TokenKey(1);
  bridge_.SendRaw(std::vector<uint8_t>(3000, 0x5A));
  bridge_.SendRaw(Marker(key));
  ASSERT_TRUE(platform::host::AwaitDatagramFrom(bridge_.Port(), kArrivalMs));
  uint32_t before = session_.received;
  Tick();
  EXPECT_EQ(session_.received, before);
  EXPECT_EQ(session_.error, "");
  ASSERT_TRUE(TickUntilReceived(before + 1));

  // At most 64 datagrams are taken in per tick.
  before = session_.received;
  for (int i = 0; i < 70; ++i) bridge_.SendRaw(Marker(key));
  ASSERT_TRUE(platform::host::AwaitDatagramFrom(bridge_.Port(), kArrivalMs));
  Tick();
  EXPECT_EQ(session_.received, before + 64);
  Tick();
  EXPECT_EQ(session_.received, before + 70);
}

TEST_F(SessionTest, SocketAndRandomFaultsAreRetriedEveryTick) {
  using platform::host::UdpCall;
  struct Case {
    UdpCall call;
    int32_t error;
    const char* text;
  } cases[] = {{UdpCall::Startup, 10091, "WSAStartup"},
               {UdpCall::Open, 10024, "socket 10024"},
               {UdpCall::Connect, 10049, "connect 10049"}};
  for (const Case& c : cases) {
    session_ = BridgeSession();
    ApplyNetSettings(session_, NetSettings{true, "", 0});
    platform::host::FailUdpCall(c.call, c.error);
    ASSERT_TRUE(CatchSessionToken(bridge_.Token()));
    Tick();
    Tick();
    EXPECT_EQ(session_.error, c.text);
    EXPECT_EQ(session_.state, kSessionHello) << c.text;
    EXPECT_EQ(session_.helloCounter, 0u) << c.text;
    EXPECT_FALSE(session_.socket.IsOpen()) << c.text;
    platform::host::ClearUdpFailures();
    Tick();
    EXPECT_EQ(session_.helloCounter, 1u) << c.text;
    EXPECT_EQ(session_.sent, 1u) << c.text;
  }

  // No random bytes, no hello: the nonce must not be guessable.
  session_ = BridgeSession();
  ApplyNetSettings(session_, NetSettings{true, "", 0});
  platform::host::FailSystemRandom(true);
  ASSERT_TRUE(CatchSessionToken(bridge_.Token()));
  Tick();
  EXPECT_EQ(session_.error, "rng");
  EXPECT_EQ(session_.helloCounter, 0u);
  EXPECT_FALSE(session_.awaitingServerHello);
  EXPECT_EQ(session_.clientNonce, HandshakeNonce{});
  platform::host::FailSystemRandom(false);
  Tick();
  EXPECT_EQ(session_.helloCounter, 1u);
  EXPECT_TRUE(session_.awaitingServerHello);
  EXPECT_NE(session_.clientNonce, HandshakeNonce{});
}

TEST_F(SessionTest, InboundQueueStaysBounded) {
  BringUp(bridge_);
  uint32_t datagram = 0, reliable = 0;
  auto send = [&](std::vector<WireRecord> records) {
    std::vector<uint8_t> payload;
    for (const WireRecord& r : records) SessionChannel::WriteRecord(payload, r.kind, r.tag, r.text, r.sequence);
    const uint32_t before = session_.received;
    bridge_.SendRaw(BuildDatagram(kDataDatagram, bridge_.toClientKey, kSessionId, ++datagram, 0, payload));
    ASSERT_TRUE(TickUntilReceived(before + 1));
  };
  // Each datagram closes 80 reliable messages at once.
  for (int batch = 0; batch < 13; ++batch) {
    std::vector<WireRecord> records;
    for (int i = 0; i < 80; ++i) {
      ++reliable;
      records.push_back({kReliableRecord, kTagClubControl, reliable, "m" + std::to_string(reliable)});
    }
    send(records);
  }
  EXPECT_EQ(session_.channel.rejected, 0u);
  EXPECT_EQ(session_.inbound.size(), kInboundQueueLimit);
  EXPECT_EQ(session_.inbound.front().text, "m17") << "the oldest go first";
  EXPECT_EQ(session_.inbound.back().text, "m1040");

  send({{kLatestRecord, kTagTaxiStep, 0, "s1"}});
  send({{kLatestRecord, kTagTaxiStep, 0, "s2"}});
  EXPECT_EQ(session_.inbound.size(), kInboundQueueLimit);
  EXPECT_EQ(session_.inbound.back().text, "s2");
  std::string out;
  ASSERT_TRUE(PopSessionEvent(session_, kTagTaxiStep, out));
  EXPECT_EQ(out, "s2");
  EXPECT_FALSE(PopSessionEvent(session_, kTagTaxiStep, out));
}

}  // namespace
