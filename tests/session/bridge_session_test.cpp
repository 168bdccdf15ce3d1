// The session client against a bridge on loopback: handshake, data both
// ways, silence and re-handshake, new tokens, and the faults the client must
// shrug off.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "net/bridge_session.h"
#include "net/session_channel.h"
#include "platform/clock.h"
#include "tests/session/session_fixture.h"

using namespace net;
using sessiontest::kSessionId;
using sessiontest::Reports;
using sessiontest::SessionTest;
using sessiontest::TokenKey;

namespace {

std::vector<WireRecord> RecordsOf(const testbridge::Heard& h) {
  std::vector<WireRecord> records;
  SessionChannel::ParseRecords(h.bytes.data() + h.header.payloadOffset, h.header.payloadLength, records);
  return records;
}

size_t CountDelivered(const std::deque<InboundMessage>& delivered, uint8_t tag, const std::string& text) {
  return size_t(std::count_if(delivered.begin(), delivered.end(),
                              [&](const InboundMessage& m) { return m.tag == tag && m.text == text; }));
}

std::string Pop(BridgeSession& s, uint8_t tag) {
  std::string text;
  return PopSessionEvent(s, tag, text) ? text : std::string("<none>");
}

// The whole path from token to live session against one loopback bridge: the first tick after the
// token sends a hello, the bridge's answer brings the session up, and reliable texts and latest
// values then flow both ways.
TEST_F(SessionTest, HandshakeBringsTheSessionUpAndDataFlowsBothWays) {
  ASSERT_TRUE(CatchSessionToken(bridge_.Token()));
  // The first tick after the token is caught both reports the token and sends the first hello, so
  // the state is already kSessionHello.
  Tick();
  EXPECT_EQ(session_.state, kSessionHello);
  EXPECT_EQ(Reports(), std::vector<std::string>{"token received for session 0000abcd; bridge 127.0.0.1:" +
                                                std::to_string(bridge_.Port())});
  ASSERT_EQ(bridge_.Receive(1), 1u);
  const testbridge::Heard hello = bridge_.heard[0];
  // A client hello is 52 bytes, with the client nonce in bytes 16 to 31 and a little-endian 32-bit
  // value of 1 at offset 32.
  EXPECT_EQ(hello.bytes.size(), 52u);
  EXPECT_EQ(hello.header.kind, kClientHello);
  EXPECT_EQ(hello.header.sessionId, kSessionId);
  EXPECT_EQ(hello.header.sequence, session_.helloCounter);
  EXPECT_EQ(hello.header.ack, 0u);
  EXPECT_TRUE(VerifyPacketTag(hello.bytes.data(), 52, TokenKey(1)));
  EXPECT_TRUE(std::equal(session_.clientNonce.begin(), session_.clientNonce.end(), hello.bytes.begin() + 16));
  EXPECT_EQ(ReadU32LE(hello.bytes.data() + 32), 1u);
  EXPECT_EQ(session_.sent, 1u);

  // Answered with epoch 7 and heartbeat 0, which the report and the heartbeat check below depend
  // on.
  ASSERT_TRUE(bridge_.AnswerLatestHello(7, 0));
  ASSERT_TRUE(TickUntil([&] { return session_.state == kSessionUp; }));
  EXPECT_EQ(Reports().back(), "session 0000abcd up (bridge epoch 7)");
  EXPECT_EQ(session_.welcomes, 1u);
  EXPECT_EQ(session_.channel.heartbeat, 1000u) << "heartbeat 0 stands for 1000 ms";
  EXPECT_EQ(session_.channel.clientToBridgeKey, bridge_.toBridgeKey);
  EXPECT_EQ(session_.channel.bridgeToClientKey, bridge_.toClientKey);
  // The first datagram after the session comes up carries ClientInfo as its only delivered text.
  ASSERT_EQ(bridge_.Receive(1), 1u);
  ASSERT_EQ(bridge_.delivered.size(), 1u);
  EXPECT_EQ(bridge_.delivered[0].tag, kTagClientInfo);
  EXPECT_EQ(bridge_.delivered[0].text, "asi=Quorlatine qlnet=1 hook=0");

  // Plug-in to bridge.
  EXPECT_TRUE(SendSessionEvent(session_, kTagClubImpact, "impact 3\r\n", true));
  // The false flag sends the text as a latest value, so it is not kept for an ack.
  EXPECT_TRUE(SendSessionEvent(session_, kTagClubUiState, "ui 1", false));
  platform::host::AdvanceTickMs(10);
  Tick();
  ASSERT_GE(bridge_.Receive(1), 1u);
  // The text was sent with a trailing CR LF but arrives as "impact 3", so the line break never
  // reaches the bridge.
  EXPECT_EQ(CountDelivered(bridge_.delivered, kTagClubImpact, "impact 3"), 1u);
  EXPECT_EQ(CountDelivered(bridge_.delivered, kTagClubUiState, "ui 1"), 1u);
  // Only the two reliable texts are held; "ui 1" was sent as a latest value and is not retained
  // after sending.
  EXPECT_EQ(session_.channel.unacked.size(), 2u) << "ClientInfo and the impact wait for the bridge's ack";

  // Bridge to plug-in: the client keeps reliable club control and latest
  // taxi steps, nothing else.
  bridge_.channel.QueueSessionMessage(kTagClubControl, "13 1", true);
  // Camera events and taxi step acks are queued on purpose so that the Pop checks below can show
  // the client drops them.
  bridge_.channel.QueueSessionMessage(kTagClubCameraEvent, "not for the client", true);
  bridge_.channel.QueueSessionMessage(kTagTaxiStep, "step 1", false);
  bridge_.channel.QueueSessionMessage(kTagTaxiStepAck, "not either", false);
  bridge_.Flush();
  // Two inbound entries means "13 1" and "step 1" arrived and the two dropped tags did not.
  ASSERT_TRUE(TickUntil([&] { return session_.inbound.size() == 2; }));
  bridge_.channel.QueueSessionMessage(kTagTaxiStep, "step 2", false);
  bridge_.Flush();
  // Waiting for the last entry to read "step 2" proves the second taxi step was processed, even
  // though the count stays at 2.
  ASSERT_TRUE(TickUntil([&] { return session_.inbound.back().text == "step 2"; }));
  EXPECT_EQ(session_.inbound.size(), 2u) << "a newer taxi step replaces the queued one";
  EXPECT_EQ(Pop(session_, kTagTaxiStep), "step 2");
  EXPECT_EQ(Pop(session_, kTagTaxiStep), "<none>");
  EXPECT_EQ(Pop(session_, kTagClubControl), "13 1");
  EXPECT_EQ(Pop(session_, kTagClubCameraEvent), "<none>");
  EXPECT_EQ(Pop(session_, kTagTaxiStepAck), "<none>");

  // The bridge's datagrams acknowledged the client's reliable texts.
  EXPECT_TRUE(session_.channel.unacked.empty());
  // No datagram from the bridge was refused during the exchange.
  EXPECT_EQ(session_.channel.rejected, 0u);
}

// Unanswered hellos are resent on a growing interval, and a server hello is only accepted if it
// echoes the nonce of the most recent hello.
TEST_F(SessionTest, HellosBackOffUntilTheLatestIsAnswered) {
  ASSERT_TRUE(CatchSessionToken(bridge_.Token()));
  std::vector<uint64_t> at;
  // Ticks every 50 ms for 12 s and records each time the hello counter moves, i.e. each time a new
  // hello went out.
  for (uint64_t t = 0; t <= 12000; t += 50) {
    const uint32_t before = session_.helloCounter;
    Tick();
    if (session_.helloCounter != before) at.push_back(t);
    platform::host::AdvanceTickMs(50);
  }
  // The gaps are 500, 1000, 2000, 4000 and 4000 ms, so the interval doubles and then stays at 4000
  // within this window.
  EXPECT_EQ(at, (std::vector<uint64_t>{0, 500, 1500, 3500, 7500, 11500}));

  ASSERT_EQ(bridge_.Receive(6), 6u);
  const std::vector<testbridge::Heard> hellos = bridge_.Hellos();
  ASSERT_EQ(hellos.size(), 6u);
  for (size_t i = 1; i < hellos.size(); ++i) {
    // Hello sequence numbers rise by exactly one per resend.
    EXPECT_EQ(hellos[i].header.sequence, hellos[i - 1].header.sequence + 1);
    EXPECT_FALSE(std::equal(hellos[i].bytes.begin() + 16, hellos[i].bytes.begin() + 32, hellos[i - 1].bytes.begin() + 16))
        << "every hello has a new nonce";
  }

  // Only the answer to the latest hello counts.
  bridge_.SendRaw(bridge_.ServerHello(hellos[4].bytes.data() + 16, 1, 0));
  // This answer echoes the nonce of hellos[4], but the client now waits on hellos[5], so it must
  // stay in kSessionHello.
  ASSERT_TRUE(TickUntilReceived(1));
  EXPECT_EQ(session_.state, kSessionHello);
  // With no arguments, this answers hellos[5], the hello still outstanding.
  ASSERT_TRUE(bridge_.AnswerLatestHello());
  ASSERT_TRUE(TickUntil([&] { return session_.state == kSessionUp; }));
}

// Each malformed or foreign server hello leaves the handshake pending, and a correct one is acted
// on only once.
TEST_F(SessionTest, BadServerHellosAreIgnored) {
  ASSERT_TRUE(CatchSessionToken(bridge_.Token()));
  Tick();
  ASSERT_EQ(bridge_.Receive(1), 1u);
  const std::vector<uint8_t> hello = bridge_.Hellos().back().bytes;
  const uint8_t* nonce = hello.data() + 16;
  const SessionKey key = TokenKey(1);

  // Builds a server hello whose payload starts with the hello's nonce, optionally with its first
  // byte flipped, and is padded with 0x11 up to payloadLength; a 38-byte payload gives 70 bytes on
  // the wire.
  auto serverHello = [&](size_t payloadLength, const SessionKey& k, uint32_t id, uint8_t flipNonce) {
    std::vector<uint8_t> payload(nonce, nonce + 16);
    payload[0] ^= flipNonce;
    payload.resize(payloadLength, 0x11);
    return BuildDatagram(kServerHello, k, id, 0, 0, payload);
  };
  // counted sets whether the client's received counter should count the bad datagram, which
  // decides how many arrivals to wait for.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool counted;  // as received: valid header and this session's id
  } cases[] = {
      {"echo of another nonce", serverHello(38, key, kSessionId, 0x80), true},
      {"69 bytes", serverHello(37, key, kSessionId, 0), true},
      {"71 bytes", serverHello(39, key, kSessionId, 0), true},
      {"tag under another key", serverHello(38, TokenKey(2), kSessionId, 0), true},
      {"another session id", serverHello(38, key, kSessionId + 1, 0), false},
      {"a client hello sent back", hello, true},
  };
  // Length checks: 70 bytes is the valid size, and the cases one byte under and one byte over
  // bracket it.
  ASSERT_EQ(cases[0].bytes.size(), 70u);
  ASSERT_EQ(cases[1].bytes.size(), 69u);
  ASSERT_EQ(cases[2].bytes.size(), 71u);
  // Each bad datagram is followed by a marker that is always counted, so reaching the expected
  // count proves the bad one was handled before the state checks run.
  for (const Case& c : cases) {
    const uint32_t before = session_.received;
    bridge_.SendRaw(c.bytes);
    bridge_.SendRaw(Marker(key));
    ASSERT_TRUE(TickUntilReceived(before + (c.counted ? 2 : 1))) << c.what;
    EXPECT_EQ(session_.received, before + (c.counted ? 2 : 1)) << c.what;
    EXPECT_EQ(session_.state, kSessionHello) << c.what;
    EXPECT_EQ(session_.welcomes, 0u) << c.what;
  }

  // Accepted once; a second copy finds no hello outstanding.
  ASSERT_TRUE(bridge_.AnswerLatestHello(5, 0));
  // This is the first accepted server hello, so welcomes becomes 1.
  ASSERT_TRUE(TickUntil([&] { return session_.state == kSessionUp; }));
  // A byte-for-byte copy of the accepted answer, sent again once the session is already up.
  const std::vector<uint8_t> accepted = bridge_.ServerHello(nonce, 5, 0);
  // These snapshots show whether the duplicate sent anything or re-armed the channel.
  const uint32_t sent = session_.sent, counter = session_.channel.datagramCounter, before = session_.received;
  bridge_.SendRaw(accepted);
  bridge_.SendRaw(Marker(key));
  ASSERT_TRUE(TickUntilReceived(before + 2));
  EXPECT_EQ(session_.welcomes, 1u);
  EXPECT_EQ(session_.sent, sent);
  EXPECT_EQ(session_.channel.datagramCounter, counter) << "the channel was not armed again";
}

// When nothing arrives for more than 10000 ms, the client starts a new handshake; unacked reliable
// texts and unconsumed inbound messages survive it, and queued latest values do not.
TEST_F(SessionTest, SilenceStartsANewHandshakeThatKeepsUnackedTexts) {
  BringUp(bridge_);
  // The bridge acknowledges ClientInfo and sends a control message that the
  // client does not consume yet; then it takes texts in and goes silent
  // without acknowledging them.
  bridge_.channel.QueueSessionMessage(kTagClubControl, "keep", true);
  bridge_.Flush(true);
  // Waits until the control message is queued and ClientInfo has been acked, so that exactly the
  // two texts below stay unacked.
  ASSERT_TRUE(TickUntil([&] { return session_.inbound.size() == 1 && session_.channel.unacked.empty(); }));
  // The silence timeout is measured from this receive time.
  const uint64_t lastHeard = session_.channel.lastReceive;
  SendSessionEvent(session_, kTagClubImpact, "impact a", true);
  SendSessionEvent(session_, kTagClubEscortEvent, "escort b", true);
  platform::host::AdvanceTickMs(20);
  Tick();
  ASSERT_GE(bridge_.Receive(1), 1u);
  ASSERT_EQ(CountDelivered(bridge_.delivered, kTagClubImpact, "impact a"), 1u);

  // Exactly 10000 ms after the last receive, the session is still up; one millisecond more ends
  // it.
  platform::host::SetTickMs(lastHeard + 10000);
  Tick();
  EXPECT_EQ(session_.state, kSessionUp) << "10000 ms of silence is still within the limit";
  platform::host::AdvanceTickMs(1);
  // A latest value queued just before the timeout shows that pending latest values are discarded
  // by the restart.
  ASSERT_TRUE(SendSessionEvent(session_, kTagClubUiState, "ui stale", false));
  const uint32_t hellos = session_.helloCounter;
  Tick();
  EXPECT_EQ(Reports().back(), "session timed out; new handshake");
  EXPECT_EQ(session_.state, kSessionHello);
  EXPECT_FALSE(session_.channel.active);
  EXPECT_TRUE(session_.channel.pendingLatest.empty());
  // The two reliable texts are kept for resending, and the inbound control message is kept for the
  // plug-in.
  EXPECT_EQ(session_.channel.unacked.size(), 2u);
  EXPECT_EQ(session_.inbound.size(), 1u);
  EXPECT_EQ(session_.helloCounter, hellos + 1) << "the new hello goes out in the same tick";

  while (bridge_.Hellos().size() < 2) ASSERT_GE(bridge_.Receive(1), 1u);
  // The second hello must reach the bridge before it can be answered; this one announces epoch 8.
  ASSERT_TRUE(bridge_.AnswerLatestHello(8, 0));
  ASSERT_TRUE(TickUntil([&] { return session_.state == kSessionUp; }));
  EXPECT_EQ(session_.welcomes, 2u);
  EXPECT_EQ(Reports().back(), "session 0000abcd up (bridge epoch 8)");

  // The first datagram of the new handshake carries the unacked texts under
  // their old numbers; no second ClientInfo and no stale latest value.
  ASSERT_GE(bridge_.Receive(1), 1u);
  // After the new handshake, the first datagram the bridge hears carries the resent texts.
  const testbridge::Heard& first = bridge_.heard.back();
  EXPECT_EQ(first.header.kind, kDataDatagram);
  // Datagram numbering starts again at 1, while the records keep their reliable numbers 2 and 3;
  // ClientInfo had 1.
  EXPECT_EQ(first.header.sequence, 1u);
  const std::vector<WireRecord> records = RecordsOf(first);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].sequence, 2u);
  EXPECT_EQ(records[0].text, "impact a");
  EXPECT_EQ(records[1].sequence, 3u);
  EXPECT_EQ(records[1].text, "escort b");
  // The bridge had already delivered "impact a", so the resend under its old number is not
  // delivered a second time.
  EXPECT_EQ(CountDelivered(bridge_.delivered, kTagClubImpact, "impact a"), 1u) << "delivered once across handshakes";
  EXPECT_EQ(CountDelivered(bridge_.delivered, kTagClientInfo, "asi=Quorlatine qlnet=1 hook=0"), 1u);
  EXPECT_EQ(CountDelivered(bridge_.delivered, kTagClubUiState, "ui stale"), 0u);
  // The control message queued before the timeout can still be consumed.
  EXPECT_EQ(Pop(session_, kTagClubControl), "keep");
}

// A token for a different session discards all channel state, inbound messages and socket, but not
// the session's counters.
TEST_F(SessionTest, NewTokenDropsTheOldChannel) {
  BringUp(bridge_);
  bridge_.channel.QueueSessionMessage(kTagClubControl, "old control", true);
  bridge_.Flush();
  ASSERT_TRUE(TickUntil([&] { return session_.inbound.size() == 1; }));
  SendSessionEvent(session_, kTagClubImpact, "old impact", true);
  // These counters must keep counting across the token change.
  const uint32_t sent = session_.sent, welcomes = session_.welcomes;

  // A second bridge with its own session id, key and port.
  testbridge::TestBridge second(0x1234, TokenKey(2));
  ASSERT_TRUE(CatchSessionToken(second.Token()));
  Tick();
  EXPECT_EQ(Reports().back(),
            "token received for session 00001234; bridge 127.0.0.1:" + std::to_string(second.Port()));
  EXPECT_EQ(session_.state, kSessionHello);
  EXPECT_EQ(session_.sessionId, 0x1234u);
  EXPECT_EQ(session_.channel.sessionId, 0x1234u);
  // Unacked texts are dropped and reliable numbering resets, so nothing from the old token can
  // reach the new bridge.
  EXPECT_TRUE(session_.channel.unacked.empty());
  EXPECT_EQ(session_.channel.nextReliable, 1u);
  EXPECT_EQ(Pop(session_, kTagClubControl), "<none>");
  // The only new send is the hello to the new bridge.
  EXPECT_EQ(session_.sent, sent + 1) << "counters run on";

  // The new socket talks to the new bridge only.
  ASSERT_EQ(second.Receive(1), 1u);
  EXPECT_EQ(second.Hellos().size(), 1u);
  // The old bridge is polled without expecting anything, to confirm that no further hello reached
  // it.
  bridge_.Receive(0, 20);
  EXPECT_EQ(bridge_.Hellos().size(), 1u);
  ASSERT_TRUE(second.AnswerLatestHello());
  ASSERT_TRUE(TickUntil([&] { return session_.state == kSessionUp; }));
  EXPECT_EQ(session_.welcomes, welcomes + 1);
  ASSERT_GE(second.Receive(1), 1u);
  ASSERT_EQ(second.delivered.size(), 1u) << "ClientInfo again for the new token, and nothing of the old one";
  EXPECT_EQ(second.delivered[0].tag, kTagClientInfo);
  // ClientInfo is numbered 1 again under the new token.
  EXPECT_EQ(RecordsOf(second.heard.back())[0].sequence, 1u);
}

// A token is adopted only when its session id or key differs from the current one, and configured
// host and port take precedence over the token's address.
TEST_F(SessionTest, TokenAdoptionRules) {
  BringUp(bridge_);
  const size_t reports = Reports().size();
  // If the channel is not re-armed, datagramCounter stays the same.
  const uint32_t counter = session_.channel.datagramCounter;

  // Caught again while up: nothing changes and nothing is reported.
  ASSERT_TRUE(CatchSessionToken(bridge_.Token()));
  Tick();
  EXPECT_EQ(session_.state, kSessionUp);
  EXPECT_EQ(Reports().size(), reports);
  EXPECT_EQ(session_.channel.datagramCounter, counter);

  // The same id with another key restarts.
  ASSERT_TRUE(CatchSessionToken(testbridge::TestBridge::TokenText(kSessionId, TokenKey(9), "127.0.0.1",
                                                                   bridge_.Port())));
  // A changed key alone is enough to restart the handshake and adds one report.
  Tick();
  EXPECT_EQ(session_.state, kSessionHello);
  EXPECT_EQ(session_.tokenKey, TokenKey(9));
  EXPECT_EQ(Reports().size(), reports + 1);

  // Configured host and port win over the token's: the report shows the
  // address in use, and the hello reaches it.
  testbridge::TestBridge third(0x77, TokenKey(3));
  ApplyNetSettings(session_, NetSettings{true, "127.0.0.1", third.Port()});
  ASSERT_TRUE(CatchSessionToken(testbridge::TestBridge::TokenText(0x77, TokenKey(3), "10.9.8.7", 9)));
  Tick();
  EXPECT_EQ(Reports().back(), "token received for session 00000077; bridge 127.0.0.1:" + std::to_string(third.Port()));
  ASSERT_EQ(third.Receive(1), 1u);
  EXPECT_EQ(third.Hellos().size(), 1u);
}

// A host that fails to parse puts the session in kSessionIdle with the error "bad host", and no
// hello is sent until another token arrives.
TEST_F(SessionTest, BadHostLeavesTheSessionIdleUntilTheNextToken) {
  // One case uses a host name instead of a numeric address; the other uses a dotted address with a
  // leading zero.
  struct Case {
    const char* what;
    std::string configuredHost;
    std::string tokenHost;
  } cases[] = {
      {"a configured name", "bridge.example", "127.0.0.1"},
      {"a leading zero", "", "127.0.0.010"},
  };
  for (const Case& c : cases) {
    // A fresh session per case, so each case starts in kSessionIdle.
    BridgeSession session;
    ApplyNetSettings(session, NetSettings{true, c.configuredHost, 0});
    const std::string token = testbridge::TestBridge::TokenText(kSessionId, TokenKey(1), c.tokenHost, 4000);
    ASSERT_TRUE(CatchSessionToken(token));
    TickSession(session);
    EXPECT_EQ(session.error, "bad host") << c.what;
    EXPECT_EQ(session.state, kSessionIdle) << c.what;
    // No hello is sent, and reliable sends are refused while idle.
    EXPECT_EQ(session.helloCounter, 0u) << c.what;
    EXPECT_FALSE(SendSessionEvent(session, kTagClubImpact, "x", true)) << c.what;
    // Even after 5000 ms, no hello is retried.
    platform::host::AdvanceTickMs(5000);
    TickSession(session);
    EXPECT_EQ(session.helloCounter, 0u) << c.what;

    // Any token while idle is adopted, the same one included.
    const size_t reports = Reports().size();
    // While up, catching the same token again does nothing; while idle, the same token is adopted
    // again and reported.
    ASSERT_TRUE(CatchSessionToken(token));
    TickSession(session);
    EXPECT_EQ(Reports().size(), reports + 1) << c.what;
    // Clearing the configured host lets the next token's loopback address be used.
    ApplyNetSettings(session, NetSettings{true, "", 0});
    ASSERT_TRUE(CatchSessionToken(bridge_.Token()));
    TickSession(session);
    EXPECT_EQ(session.state, kSessionHello) << c.what;
    EXPECT_EQ(session.error, "bad host") << c.what << ": the error text is only ever replaced";
  }
}

// The heartbeat in the server hello sets how long the client stays quiet before sending a
// keep-alive, with 0 mapped to 1000 ms.
TEST_F(SessionTest, HeartbeatOfTheServerHelloPacesKeepAlives) {
  struct Case {
    uint16_t announced;
    uint64_t used;
  } cases[] = {{0, 1000}, {250, 250}, {3000, 3000}};
  for (const Case& c : cases) {
    // Resets session_ and uses a new bridge for each case, so no state carries over between cases.
    session_ = BridgeSession();
    ApplyNetSettings(session_, NetSettings{true, "", 0});
    testbridge::TestBridge bridge(kSessionId, TokenKey(1));
    BringUp(bridge, 1, c.announced);
    EXPECT_EQ(session_.channel.heartbeat, c.used);
    // Quiet until the heartbeat has passed since the last datagram out.
    bridge.Flush(true);
    // Once ClientInfo is acked, nothing is left to resend, so the next send must be a keep-alive.
    ASSERT_TRUE(TickUntil([&] { return session_.channel.unacked.empty(); }));
    const uint32_t sent = session_.sent;
    // One millisecond before the heartbeat has passed since the last send, nothing goes out.
    platform::host::SetTickMs(session_.channel.lastSend + c.used - 1);
    Tick();
    EXPECT_EQ(session_.sent, sent) << c.announced;
    platform::host::AdvanceTickMs(1);
    Tick();
    EXPECT_EQ(session_.sent, sent + 1) << c.announced;
    ASSERT_GE(bridge.Receive(1), 1u);
    // A keep-alive carrying no texts is 36 bytes on the wire.
    EXPECT_EQ(bridge.heard.back().bytes.size(), 36u) << "a bare keep-alive record";
  }
}

}  // namespace
