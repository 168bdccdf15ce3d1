/*
 * Exercises SessionChannel one rule at a time against hand-made datagrams from the bridge's side.
 * The rules covered are text validity, the bounded unacked queue, the send window and resend
 * timing, packing into datagrams, keep-alives, the replay window and refusal without side effects.
 * Cumulative acks, in-order reliable delivery, latest values and rearming are checked too.
 * ChannelTest arms its channel at kStart, sending under c2b and receiving under b2c. FromBridge
 * seals records under b2c so that Accept can feed them to AcceptDataFrame. Delivered messages pile
 * up in inbox across calls unless a test clears it.
 */
#include "net/session_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/net/net_test_util.h"

using namespace net;
using nettest::KeyOf;
using nettest::Latest;
using nettest::Records;
using nettest::RecordsOf;
using nettest::Reliable;

namespace {

constexpr uint32_t kId = 0x5E55104Du;
// The arming time, and the receive time Accept uses when none is given.
constexpr uint64_t kStart = 10000;

class ChannelTest : public ::testing::Test {
 protected:
  // Heartbeat 1000 and start time kStart; ArmingAgain shows these two arguments becoming heartbeat
  // and lastReceive.
  ChannelTest() { channel.Arm(c2b, b2c, 1000, kStart); }

  // The id argument lets a test seal an otherwise genuine datagram for the wrong session.
  std::vector<uint8_t> FromBridge(uint32_t sequence, uint32_t ack, const std::vector<WireRecord>& records,
                                  uint32_t id = kId) {
    return BuildDatagram(kDataDatagram, b2c, id, sequence, ack, Records(records));
  }
  bool Accept(const std::vector<uint8_t>& d, uint64_t now = kStart) {
    return channel.AcceptDataFrame(d.data(), int32_t(d.size()), now, inbox);
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& m : inbox) out.push_back(m.text);
    return out;
  }
  // The sequences of the reliable records among the datagrams.
  static std::vector<uint32_t> ReliableSent(const std::vector<std::vector<uint8_t>>& datagrams) {
    std::vector<uint32_t> out;
    for (const auto& d : datagrams)
      for (const auto& r : RecordsOf(d))
        if (r.kind == kReliableRecord) out.push_back(r.sequence);
    return out;
  }

  SessionKey c2b = KeyOf(1), b2c = KeyOf(2);
  SessionChannel channel{kId};
  std::vector<InboundMessage> inbox;
};

}  // namespace

// Covers the edges of both rules at once: 1100 characters pass and 1101 fail, and space through
// tilde pass, while tab, newline, DEL, bytes of 0x80 and up, and an embedded NUL all fail. Each
// case is tried as reliable and as latest.
TEST(SessionText, Validity) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"", true},
      {std::string(1100, 'x'), true},
      {std::string(1101, 'x'), false},
      {" ~", true},
      {"a\tb", false},
      {"a\nb", false},
      {std::string("a\x7F"), false},
      {std::string("\x80"), false},
      {std::string("\xFF"), false},
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) {
    for (bool reliable : {true, false}) {
      // A fresh, never-armed channel per case, so one accepted text cannot affect the next count;
      // queuing works without Arm.
      SessionChannel channel(1);
      EXPECT_EQ(channel.QueueSessionMessage(4, c.text, reliable), c.ok) << c.text.size() << " " << reliable;
      EXPECT_EQ(channel.unacked.size() + channel.pendingLatest.size(), c.ok ? 1u : 0u);
      std::vector<uint8_t> buffer;
      EXPECT_EQ(SessionChannel::WriteRecord(buffer, kLatestRecord, 4, c.text, 0), c.ok);
      // A written record is a 4-byte head plus the text, so " ~" takes 6 bytes; a refused one
      // leaves the buffer untouched.
      EXPECT_EQ(buffer.size(), c.ok ? 4 + c.text.size() : 0u);
    }
  }
  std::vector<uint8_t> buffer;
  // The ack kind is refused as a text record even with valid text.
  EXPECT_FALSE(SessionChannel::WriteRecord(buffer, kAckRecord, 0, "x", 0));
  EXPECT_TRUE(buffer.empty());
}

TEST(SessionChannelQueue, UnackedQueueHolds512AndLatestReplaces) {
  SessionChannel channel(1);
  // The unacked queue holds 512 texts; the 513th is refused by both entry points.
  for (int i = 0; i < 512; ++i) ASSERT_TRUE(channel.QueueSessionMessage(5, "cue", true)) << i;
  EXPECT_FALSE(channel.QueueSessionMessage(5, "cue 513", true));
  EXPECT_FALSE(channel.EnqueueReliable(5, "cue 513"));
  EXPECT_EQ(channel.unacked.size(), 512u);
  // Refusals do not use up a number: the next text would still be 513, and the queue runs 1 to
  // 512.
  EXPECT_EQ(channel.nextReliable, 513u);
  EXPECT_EQ(channel.unacked.begin()->first, 1u);
  EXPECT_EQ(channel.unacked.rbegin()->first, 512u);

  // Latest values are kept one per tag, so a second value for tag 8 replaces the first before
  // anything is sent.
  EXPECT_TRUE(channel.QueueSessionMessage(8, "old", false));
  EXPECT_TRUE(channel.QueueSessionMessage(8, "new", false));
  ASSERT_EQ(channel.pendingLatest.size(), 1u);
  EXPECT_EQ(channel.pendingLatest[8], "new");
}

TEST_F(ChannelTest, QueueFreesUpWhenAcknowledged) {
  for (int i = 0; i < 512; ++i) ASSERT_TRUE(channel.EnqueueReliable(5, "x"));
  ASSERT_FALSE(channel.EnqueueReliable(5, "x"));
  // Sequence 1 with cumulative ack 10 removes texts 1 to 10, leaving 502 and room for one more,
  // which gets 513.
  ASSERT_TRUE(Accept(FromBridge(1, 10, {})));
  EXPECT_EQ(channel.unacked.size(), 502u);
  EXPECT_TRUE(channel.EnqueueReliable(5, "x"));
  EXPECT_EQ(channel.unacked.rbegin()->first, 513u);
}

// At most 64 unacknowledged reliable records are in flight: the first pack sends 1..64 and holds
// 65..70 back.
TEST_F(ChannelTest, SendWindowOf64) {
  for (int i = 0; i < 70; ++i) ASSERT_TRUE(channel.EnqueueReliable(6, "hit " + std::to_string(i + 1)));
  std::vector<uint32_t> first = ReliableSent(channel.PackOutgoing(kStart, false));
  ASSERT_EQ(first.size(), 64u);
  for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(first[i], i + 1);

  // Nothing acknowledged yet: 65 keeps waiting, the others are not due.
  EXPECT_TRUE(ReliableSent(channel.PackOutgoing(kStart + 10, false)).empty());
  ASSERT_TRUE(Accept(FromBridge(1, 0, {})));
  EXPECT_TRUE(ReliableSent(channel.PackOutgoing(kStart + 20, false)).empty());

  // Sending stops at acknowledged + 64: ack 1 allows up to 65, and ack 6 allows up to 70, so only
  // 66..70 are new.
  ASSERT_TRUE(Accept(FromBridge(2, 1, {})));
  EXPECT_EQ(ReliableSent(channel.PackOutgoing(kStart + 30, false)), std::vector<uint32_t>{65});
  ASSERT_TRUE(Accept(FromBridge(3, 6, {})));
  EXPECT_EQ(ReliableSent(channel.PackOutgoing(kStart + 40, false)), (std::vector<uint32_t>{66, 67, 68, 69, 70}));
}

// After the first send at t, resends fall at t+150, +450, +1050, +2050, +3050 and +4050, with gaps
// of 150, 300, 600 and then a steady 1000. The step one millisecond earlier shows each deadline is
// inclusive.
TEST_F(ChannelTest, ResendSchedule) {
  ASSERT_TRUE(channel.EnqueueReliable(7, "escort start"));
  const uint64_t t = kStart + 5;
  ASSERT_EQ(ReliableSent(channel.PackOutgoing(t, false)).size(), 1u);
  struct Step {
    uint64_t at;
    bool resent;
  } steps[] = {{t + 149, false}, {t + 150, true},   {t + 449, false},  {t + 450, true},
               {t + 1049, false}, {t + 1050, true}, {t + 2049, false}, {t + 2050, true},
               {t + 3049, false}, {t + 3050, true}, {t + 4050, true}};
  for (const Step& s : steps)
    EXPECT_EQ(ReliableSent(channel.PackOutgoing(s.at, false)).size(), s.resent ? 1u : 0u) << s.at - t;
  // Seven attempts: the first send plus the six resends in the table.
  EXPECT_EQ(channel.unacked.at(1).attempts, 7u);
  EXPECT_EQ(ResendInterval(1), 150u);
  EXPECT_EQ(ResendInterval(4), 1000u);
  // The interval stays capped at 1000 even for an attempt count near the top of uint32_t.
  EXPECT_EQ(ResendInterval(4000000000u), 1000u);
}

TEST_F(ChannelTest, SplitsOverDatagramsInOrder) {
  // Forty texts of 300 to 339 bytes cannot share one datagram, so packing must split them over
  // many.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(channel.EnqueueReliable(5, std::string(300 + i, 'a' + i % 26)));
  ASSERT_TRUE(channel.QueueSessionMessage(8, std::string(1100, 'u'), false));
  ASSERT_TRUE(channel.QueueSessionMessage(3, "taxi answer", false));
  ASSERT_TRUE(channel.QueueSessionMessage(200, "", false));
  // Setting next to 8 makes every datagram carry ack 7, one below the next expected reliable
  // sequence.
  channel.reorder.next = 8;  // seven reliable texts from the bridge were delivered

  const auto datagrams = channel.PackOutgoing(kStart, false);
  ASSERT_GT(datagrams.size(), 10u);
  std::vector<WireRecord> all;
  for (size_t i = 0; i < datagrams.size(); ++i) {
    const auto& d = datagrams[i];
    DatagramHeader h;
    ASSERT_TRUE(ParseDatagramHeader(d.data(), int32_t(d.size()), h));
    EXPECT_LE(h.payloadLength, kMaxDatagramPayload);
    EXPECT_EQ(h.kind, kDataDatagram);
    EXPECT_EQ(h.sessionId, kId);
    // Datagram sequences start at 1 and rise by one per datagram; datagramCounter ends equal to
    // the count.
    EXPECT_EQ(h.sequence, i + 1);
    EXPECT_EQ(h.ack, 7u);
    EXPECT_TRUE(VerifyPacketTag(d.data(), int32_t(d.size()), c2b));
    auto records = RecordsOf(d);
    ASSERT_FALSE(records.empty());
    all.insert(all.end(), records.begin(), records.end());
  }
  // 40 reliable plus 3 latest records. Reliables come first in sequence order, then latest values
  // ordered by tag (3, 8, 200), and the 1100-byte value still fits.
  ASSERT_EQ(all.size(), 43u);
  for (uint32_t i = 0; i < 40; ++i) {
    EXPECT_EQ(all[i].kind, kReliableRecord);
    EXPECT_EQ(all[i].sequence, i + 1);
    EXPECT_EQ(all[i].text.size(), 300 + i);
  }
  EXPECT_EQ(all[40].tag, 3);
  EXPECT_EQ(all[41].tag, 8);
  EXPECT_EQ(all[42].tag, 200);
  for (size_t i = 40; i < 43; ++i) EXPECT_EQ(all[i].kind, kLatestRecord);
  EXPECT_EQ(channel.datagramCounter, datagrams.size());

  // Latest values go once; reliable ones wait for their resend time.
  EXPECT_TRUE(channel.pendingLatest.empty());
  // One millisecond later nothing is sent: latest values were consumed and no reliable resend is
  // due.
  EXPECT_TRUE(channel.PackOutgoing(kStart + 1, false).empty());
}

TEST_F(ChannelTest, KeepAlive) {
  const std::vector<uint8_t> keepAlive = {3, 0, 0, 0};
  auto payloads = [&](uint64_t now, bool force) {
    std::vector<std::vector<uint8_t>> out;
    // Keeps only the payload, dropping the 16-byte header and the 16-byte tag at the end.
    for (const auto& d : channel.PackOutgoing(now, force)) out.emplace_back(d.begin() + 16, d.end() - 16);
    return out;
  };
  using Payloads = std::vector<std::vector<uint8_t>>;
  // Armed: an ack is owed and nothing was ever sent.
  EXPECT_EQ(payloads(kStart, false), Payloads{keepAlive});
  struct Step {
    uint64_t at;
    bool force;
    bool sends;
  } steps[] = {{kStart + 1, false, false},   {kStart + 999, false, false}, {kStart + 999, true, true},
               {kStart + 1998, false, false}, {kStart + 1999, false, true}};
  for (const Step& s : steps)
    EXPECT_EQ(payloads(s.at, s.force), s.sends ? Payloads{keepAlive} : Payloads{}) << s.at - kStart;

  // A reliable record from the bridge (even a duplicate) owes an ack at once.
  ASSERT_TRUE(Accept(FromBridge(1, 0, {Reliable(1, 1, "3 1")})));
  EXPECT_EQ(payloads(kStart + 2000, false), Payloads{keepAlive});
  EXPECT_EQ(payloads(kStart + 2001, false), Payloads{});
  // Record 1 again is a duplicate but still owes an ack; the datagram's ack field at offset 12
  // says 1, the cumulative count delivered.
  ASSERT_TRUE(Accept(FromBridge(2, 0, {Reliable(1, 1, "3 1")})));
  auto again = channel.PackOutgoing(kStart + 2002, false);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(ReadU32LE(again[0].data() + 12), 1u) << "carries the cumulative ack";

  // A never-used channel sends before its first datagram even with no ack owed.
  SessionChannel fresh(kId);
  // Heartbeat 0 ends up as 1000. With no ack owed, this channel still sends because it has never
  // sent.
  fresh.Arm(c2b, b2c, 0, 0);
  EXPECT_EQ(fresh.heartbeat, 1000u);
  fresh.ackOwed = false;
  EXPECT_EQ(fresh.PackOutgoing(5, false).size(), 1u);

  // Never armed: even a forced pack with a queued text gives nothing.
  SessionChannel idle(kId);
  EXPECT_TRUE(idle.QueueSessionMessage(4, "exit", true));
  EXPECT_TRUE(idle.PackOutgoing(5, true).empty()) << "an inactive channel sends nothing";
}

// Datagram sequences are accepted up to 63 behind the highest seen. With 100 highest, 37 passes
// and 36 fails; with 300, 237 passes and 236 fails; after 301, 238 passes. Sequence 0 and any
// repeat always fail, and each failure bumps rejected by one.
TEST_F(ChannelTest, ReplayWindow) {
  struct Step {
    uint32_t sequence;
    bool accepted;
  } steps[] = {
      {100, true}, {100, false}, {37, true},  {37, false}, {36, false}, {99, true},  {99, false},
      {0, false},  {101, true},  {37, false}, {38, true},  {300, true}, {237, true}, {236, false},
      {299, true}, {301, true},  {238, true}, {237, false},
  };
  uint32_t rejected = 0;
  for (const Step& s : steps) {
    inbox.clear();
    EXPECT_EQ(Accept(FromBridge(s.sequence, 0, {Latest(2, "step " + std::to_string(s.sequence))})), s.accepted)
        << s.sequence;
    if (!s.accepted) {
      ++rejected;
      EXPECT_TRUE(inbox.empty());
    }
    EXPECT_EQ(channel.rejected, rejected);
  }
}

// Each of these fails one check; none of them changes anything but the count.
TEST_F(ChannelTest, RefusedDatagramsChangeNothing) {
  // Setup: three texts unacked and datagram 10 with reliable 1 delivered, so the next reliable
  // expected is 2.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(channel.EnqueueReliable(5, "cue"));
  ASSERT_TRUE(Accept(FromBridge(10, 0, {Reliable(1, 1, "first")})));
  inbox.clear();

  std::vector<uint8_t> strayByte = Records({Reliable(2, 1, "second")});
  strayByte.push_back(9);  // the payload no longer splits into records
  std::vector<uint8_t> flipped = FromBridge(11, 2, {Reliable(2, 1, "second")});
  // Byte 20 lies after the 16-byte header, so the sealed content no longer matches its tag.
  flipped[20] ^= 1;
  // In order, these are: a payload with a stray byte, a changed byte, the wrong session id, the
  // wrong datagram kind, and a datagram sealed under the client's own sending key. They are
  // followed by datagram sequence 0, the already-seen sequence 10, and a reliable record numbered
  // 0. Then come hand-written payloads that each break one record rule, and an empty datagram. All
  // but two carry ack 2, which must not take effect.
  const std::vector<std::vector<uint8_t>> refused = {
      BuildDatagram(kDataDatagram, b2c, kId, 11, 2, strayByte),
      flipped,
      FromBridge(11, 2, {Reliable(2, 1, "second")}, kId + 1),
      BuildDatagram(kServerHello, b2c, kId, 11, 2, Records({Reliable(2, 1, "second")})),
      BuildDatagram(kDataDatagram, c2b, kId, 11, 2, Records({Reliable(2, 1, "second")})),
      BuildDatagram(kDataDatagram, b2c, kId, 0, 2, Records({Reliable(2, 1, "second")})),
      FromBridge(10, 2, {Reliable(2, 1, "second")}),
      BuildDatagram(kDataDatagram, b2c, kId, 11, 2, Records({{kReliableRecord, 1, 0, "zero"}})),
      BuildDatagram(kDataDatagram, b2c, kId, 11, 2, {4, 1, 0, 0}),
      BuildDatagram(kDataDatagram, b2c, kId, 11, 2, {3, 0, 1, 0, 'x'}),
      BuildDatagram(kDataDatagram, b2c, kId, 11, 2, {2, 0, 2, 0, 'x'}),
      BuildDatagram(kDataDatagram, b2c, kId, 11, 2, {2, 0, 1, 0, 0x7F}),
      BuildDatagram(kDataDatagram, b2c, kId, 11, 2, {1, 0, 0, 0, 2, 0, 0}),
      {},
  };
  // A copy of the whole channel so that every field can be compared after the refusals.
  const SessionChannel before = channel;
  for (size_t i = 0; i < refused.size(); ++i) {
    EXPECT_FALSE(Accept(refused[i], kStart + 500)) << i;
    EXPECT_TRUE(inbox.empty()) << i;
  }
  EXPECT_EQ(channel.rejected, before.rejected + refused.size());
  EXPECT_EQ(channel.highestInbound, before.highestInbound);
  EXPECT_EQ(channel.replayBits, before.replayBits);
  EXPECT_EQ(channel.acknowledged, 0u);
  EXPECT_EQ(channel.unacked.size(), 3u);
  EXPECT_EQ(channel.lastReceive, before.lastReceive);
  EXPECT_EQ(channel.reorder.next, 2u);

  // The genuine datagram with the same sequence still gets in afterwards.
  EXPECT_TRUE(Accept(FromBridge(11, 2, {Reliable(2, 1, "second")}), kStart + 600));
  EXPECT_EQ(Texts(), std::vector<std::string>{"second"});
  EXPECT_EQ(channel.acknowledged, 2u);
  EXPECT_EQ(channel.lastReceive, kStart + 600);

  // An unarmed channel refuses even a well-formed datagram, and counts it.
  SessionChannel inactive(kId);
  const auto d = FromBridge(1, 0, {});
  EXPECT_FALSE(inactive.AcceptDataFrame(d.data(), int32_t(d.size()), 0, inbox));
  EXPECT_EQ(inactive.rejected, 1u);
}

TEST_F(ChannelTest, Acknowledgement) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(channel.EnqueueReliable(5, "cue"));
  struct Step {
    uint32_t ack;
    uint32_t acknowledged;
    size_t left;
  } steps[] = {{0, 0, 3}, {4, 0, 3}, {0xFFFFFFFFu, 0, 3}, {2, 2, 1}, {2, 2, 1}, {1, 2, 1}, {3, 3, 0}, {3, 3, 0}};
  uint32_t sequence = 1;
  for (const Step& s : steps) {
    ASSERT_TRUE(Accept(FromBridge(sequence++, s.ack, {})));
    EXPECT_EQ(channel.acknowledged, s.acknowledged) << s.ack;
    EXPECT_EQ(channel.unacked.size(), s.left) << s.ack;
  }
}

TEST(ReorderWindow, DeliversInOrderOnce) {
  ReorderWindow window;
  std::vector<InboundMessage> out;
  // Texts 3 and 2 arrive before 1, so they are held. Text 1 then releases all three in order, and
  // the second copy of 2 is discarded.
  window.DeliverInOrder(3, 1, "three", out);
  window.DeliverInOrder(2, 1, "two", out);
  EXPECT_TRUE(out.empty());
  window.DeliverInOrder(2, 1, "two again", out);
  window.DeliverInOrder(1, 1, "one", out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].text, "one");
  EXPECT_EQ(out[1].text, "two");
  EXPECT_EQ(out[2].text, "three");
  for (const auto& m : out) EXPECT_EQ(m.reliable, 1);
  out.clear();
  // Anything below next (now 4) is already delivered and dropped.
  window.DeliverInOrder(2, 1, "two late", out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(window.next, 4u);

  // The window runs from next to next + 127.
  window.DeliverInOrder(4 + 128, 1, "beyond", out);
  window.DeliverInOrder(4 + 127, 1, "last", out);
  EXPECT_EQ(window.held.size(), 1u);
  EXPECT_EQ(window.held.count(4 + 127), 1u);
  for (uint32_t s = 4; s < 4 + 127; ++s) window.DeliverInOrder(s, 1, "", out);
  EXPECT_EQ(out.size(), 128u);
  EXPECT_EQ(out.back().text, "last");
  EXPECT_TRUE(window.held.empty());

  ReorderWindow nearEnd;
  nearEnd.next = 0xFFFFFFF0u;
  // Sequences are not compared modulo 2^32: with next near the top, 5 counts as long past and is
  // not held.
  nearEnd.DeliverInOrder(5, 1, "wrapped", out);
  EXPECT_TRUE(nearEnd.held.empty()) << "a small sequence is far behind, not inside a wrapped window";
}

TEST_F(ChannelTest, LatestValues) {
  // Within one datagram only the first value per tag is delivered ("b" is dropped). A value passes
  // only if its datagram sequence is above the last one that delivered that tag. So datagram 4
  // drops tag 2's "older" but gives the new tag 9, and datagram 6 delivers "newer".
  ASSERT_TRUE(Accept(FromBridge(5, 0, {Latest(2, "a"), Latest(2, "b"), Latest(3, "c")})));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "c"}));
  ASSERT_TRUE(Accept(FromBridge(4, 0, {Latest(2, "older"), Latest(9, "other tag")})));
  ASSERT_TRUE(Accept(FromBridge(6, 0, {Latest(2, "newer")})));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "c", "other tag", "newer"}));
  for (const auto& m : inbox) EXPECT_EQ(m.reliable, 0);
}

// A new handshake: new keys, datagram numbering from 1 in both directions,
// unacked texts sent again at once, reliable numbering and delivery run on.
TEST_F(ChannelTest, ArmingAgain) {
  ASSERT_TRUE(channel.EnqueueReliable(4, "exit"));
  ASSERT_TRUE(channel.EnqueueReliable(4, "exit 2"));
  // Texts 1 and 2 go out at kStart; the bridge then acks 1 and delivers its reliable 1.
  channel.PackOutgoing(kStart, false);
  ASSERT_TRUE(Accept(FromBridge(50, 1, {Reliable(1, 1, "a"), Latest(2, "s")})));
  channel.Disarm();
  channel.QueueSessionMessage(3, "dropped", false);
  // Disarm clears pending latest values, including one queued after an earlier Disarm.
  channel.Disarm();
  EXPECT_TRUE(channel.pendingLatest.empty());
  // Reliable numbering is kept across Disarm, so this text becomes 3.
  ASSERT_TRUE(channel.EnqueueReliable(4, "exit 3"));

  const SessionKey c2bNew = KeyOf(11), b2cNew = KeyOf(12);
  channel.Arm(c2bNew, b2cNew, 250, kStart + 100);
  EXPECT_EQ(channel.heartbeat, 250u);
  EXPECT_EQ(channel.lastReceive, kStart + 100);
  auto out = channel.PackOutgoing(kStart + 101, false);
  ASSERT_EQ(out.size(), 1u);
  // The new arming restarts datagram numbering at 1, while the ack at offset 12 still says 1
  // delivered from the bridge.
  EXPECT_EQ(ReadU32LE(out[0].data() + 8), 1u);
  EXPECT_EQ(ReadU32LE(out[0].data() + 12), 1u);
  EXPECT_TRUE(VerifyPacketTag(out[0].data(), int32_t(out[0].size()), c2bNew));
  // Text 2 was sent only 101 ms earlier, before its 150 ms resend time, yet goes again at once
  // with the never-sent 3.
  EXPECT_EQ(ReliableSent(out), (std::vector<uint32_t>{2, 3}));

  const auto oldKey = FromBridge(51, 0, {Reliable(2, 1, "b")});
  // Sealed under the old receive key, it is refused despite a fresh sequence.
  EXPECT_FALSE(Accept(oldKey));
  inbox.clear();
  // Datagram sequence 1 is new under the new keys, and reliable delivery continues at 2.
  const auto d = BuildDatagram(kDataDatagram, b2cNew, kId, 1, 0, Records({Reliable(2, 1, "b"), Latest(2, "t")}));
  ASSERT_TRUE(Accept(d));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"b", "t"}));
}
