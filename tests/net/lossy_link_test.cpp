// Two channels talking over a simulated link that loses, duplicates, delays
// and reorders datagrams, with an attacker replaying and forging on the side.
// Both ends are this channel; the far end simply holds the two keys swapped.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "net/session_channel.h"
#include "tests/net/net_test_util.h"

using namespace net;

namespace {

// A fixed generator, so that every run plays the same game on every host.
struct Rng {
  // The generator's whole state; the seed sets it, so each seed yields one fixed run.
  uint64_t s;
  uint32_t Next() {
    // One linear congruential step with unsigned wrap modulo 2^64; bits 33 to 63 are returned, so
    // results fit in 31 bits.
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(s >> 33);
  }
  // Gives 0..n-1, so n must be nonzero. Chance(30) is true when Below(100) lands on 0..29.
  uint32_t Below(uint32_t n) { return Next() % n; }
  bool Chance(uint32_t percent) { return Below(100) < percent; }
};

// One datagram in transit. The multiset orders flights by arrival time, then by the global order
// counter, so equal arrivals leave in the order they were put on the wire and a seed replays
// identically.
struct Flight {
  uint64_t arrival;
  uint64_t order;
  std::vector<uint8_t> bytes;
  bool forged;  // a replay or a forgery: must be refused
  bool operator<(const Flight& o) const { return arrival != o.arrival ? arrival < o.arrival : order < o.order; }
};

// One side of the link. Its two tags are what messages arriving at this end must carry; the other
// side sends with them. The queued counters count what this end sent out.
struct End {
  SessionChannel channel;
  uint8_t reliableTag;
  uint8_t latestTag;
  uint32_t queuedReliable = 0;
  uint32_t queuedLatest = 0;
  std::vector<std::string> reliableIn = {};
  // Starts at -1 so that the first latest value, numbered 1, passes the strictly-greater check.
  int64_t lastLatestIn = -1;
  // Checks that no byte-identical datagram is taken twice, and supplies the exact replays.
  std::set<std::vector<uint8_t>> accepted = {};  // every datagram this end took in
  std::vector<std::vector<uint8_t>> heard = {};  // what the attacker overheard on the way here
  std::multiset<Flight> wire = {};               // datagrams on their way to this end
};

// Builds "R<n> " padded with 0..179 copies of one printable character, 0x20 + n % 95; for n = 1
// that is '!'. The final check reads only the part before the first space.
std::string ReliableText(uint32_t n, Rng& rng) {
  std::string text = "R" + std::to_string(n) + " ";
  text.append(rng.Below(180), char(0x20 + n % 95));
  return text;
}

void RunLink(uint64_t seed) {
  constexpr uint32_t kTexts = 2500;
  constexpr uint64_t kTick = 5;
  constexpr uint64_t kGiveUp = 600000;
  Rng rng{seed};
  // Both channels use the same session id, since they are two ends of one session.
  const uint32_t id = 0xA5A5F00Du;
  // The client seals with toBridge and opens with toClient; the bridge arms with the same pair
  // swapped.
  const SessionKey toBridge = nettest::KeyOf(21), toClient = nettest::KeyOf(22);
  End client{SessionChannel(id), kTagClubImpact, kTagClubUiState};
  End bridge{SessionChannel(id), kTagClubControl, kTagTaxiStep};
  // 1000 becomes the heartbeat and 0 the start time, as ArmingAgain checks for these arguments.
  client.channel.Arm(toBridge, toClient, 1000, 0);
  bridge.channel.Arm(toClient, toBridge, 1000, 0);

  uint64_t order = 0;
  uint32_t attacks = 0, losses = 0, duplicates = 0;
  // The attacker hears every datagram, lost or not. 30% are dropped, survivors arrive 0..79 ms
  // later, and 10% of survivors get a second copy up to 199 ms later. That copy can overtake the
  // first, so the link both duplicates and reorders. Copies are not marked forged; the receiver
  // may refuse them without failing the test.
  auto send = [&](End& to, const std::vector<uint8_t>& d, uint64_t now) {
    to.heard.push_back(d);
    if (rng.Chance(30)) {
      ++losses;
      return;
    }
    to.wire.insert(Flight{now + rng.Below(80), order++, d, false});
    if (rng.Chance(10)) {
      ++duplicates;
      to.wire.insert(Flight{now + rng.Below(200), order++, d, false});
    }
  };
  auto attack = [&](End& to, uint64_t now) {
    // Nothing to copy or alter until this end has both heard and accepted something.
    if (to.accepted.empty() || to.heard.empty()) return;
    std::vector<uint8_t> d;
    switch (rng.Below(3)) {
      case 0: {  // an exact copy of a datagram that was already taken in
        auto it = to.accepted.begin();
        // Picks among at most the first 50 accepted datagrams, in the set's byte order.
        std::advance(it, rng.Below(uint32_t(std::min<size_t>(to.accepted.size(), 50))));
        d = *it;
        break;
      }
      case 1: {  // an overheard datagram with one byte changed
        d = to.heard[rng.Below(uint32_t(to.heard.size()))];
        // The mask is 1..255, never 0, so the chosen byte always changes.
        d[rng.Below(uint32_t(d.size()))] ^= uint8_t(1 + rng.Below(255));
        break;
      }
      default: {  // a fresh datagram under a guessed key, claiming a far sequence
        std::vector<uint8_t> payload;
        SessionChannel::WriteRecord(payload, kReliableRecord, to.reliableTag, "forged", 1);
        // The sequence lies just past highestInbound, so the replay window would let it in; the
        // tag check under the guessed key is what must refuse it.
        d = BuildDatagram(kDataDatagram, nettest::KeyOf(uint8_t(rng.Next())), id,
                          to.channel.highestInbound + 1 + rng.Below(10), 0, payload);
        break;
      }
    }
    ++attacks;
    to.wire.insert(Flight{now + rng.Below(50), order++, d, true});
  };
  // Takes every flight due by now in arrival order. A forged one must be refused with nothing
  // delivered, and a refused genuine one is skipped. For each accepted one, reliable texts are
  // appended in arrival order and latest numbers must strictly rise.
  auto receive = [&](End& at, uint64_t now) {
    while (!at.wire.empty() && at.wire.begin()->arrival <= now) {
      Flight f = *at.wire.begin();
      at.wire.erase(at.wire.begin());
      std::vector<InboundMessage> inbox;
      const bool ok = at.channel.AcceptDataFrame(f.bytes.data(), int32_t(f.bytes.size()), now, inbox);
      if (f.forged) {
        ASSERT_FALSE(ok) << "an attacker's datagram got in at " << now;
        ASSERT_TRUE(inbox.empty());
        continue;
      }
      if (!ok) continue;
      ASSERT_TRUE(at.accepted.insert(f.bytes).second) << "the same datagram was taken in twice";
      for (const InboundMessage& m : inbox) {
        if (m.reliable) {
          ASSERT_EQ(m.tag, at.reliableTag);
          at.reliableIn.push_back(m.text);
        } else {
          ASSERT_EQ(m.tag, at.latestTag);
          // Drops the leading 'L' from texts like "L17" to read the number.
          const int64_t n = std::stoll(m.text.substr(1));
          ASSERT_GT(n, at.lastLatestIn) << "a latest value older than one already delivered";
          at.lastLatestIn = n;
        }
      }
    }
  };
  // Queues reliable texts while a 70% chance keeps coming up, stopping early if the channel
  // refuses one. A refused text is not counted, so its number is tried again on a later tick. One
  // latest value goes with 25% chance, numbered upward.
  auto produce = [&](End& from, End& to) {
    while (from.queuedReliable < kTexts && rng.Chance(70)) {
      if (!from.channel.QueueSessionMessage(to.reliableTag, ReliableText(from.queuedReliable + 1, rng), true)) break;
      ++from.queuedReliable;
    }
    if (rng.Chance(25)) from.channel.QueueSessionMessage(to.latestTag, "L" + std::to_string(++from.queuedLatest), false);
  };

  uint64_t now = 0;
  // Settled means both ends have all 2500 texts and no sent text awaits an ack.
  auto done = [&] {
    return client.reliableIn.size() == kTexts && bridge.reliableIn.size() == kTexts &&
           client.channel.unacked.empty() && bridge.channel.unacked.empty();
  };
  // Each 5 ms tick produces, packs and sends both ways, may attack, then delivers what is due; a
  // flight with zero delay arrives in the same tick.
  for (; now < kGiveUp && !done(); now += kTick) {
    produce(client, bridge);
    produce(bridge, client);
    for (const auto& d : client.channel.PackOutgoing(now, false)) send(bridge, d, now);
    for (const auto& d : bridge.channel.PackOutgoing(now, false)) send(client, d, now);
    if (rng.Chance(5)) attack(bridge, now);
    if (rng.Chance(5)) attack(client, now);
    receive(client, now);
    receive(bridge, now);
    // ASSERTs inside the lambdas only leave the lambda, so a fatal failure is checked here to stop
    // the run.
    if (::testing::Test::HasFatalFailure()) return;
  }
  ASSERT_TRUE(done()) << "not settled after " << now << " ms: " << client.reliableIn.size() << " / "
                      << bridge.reliableIn.size() << " delivered";

  // With exactly 2500 texts, position i holding R<i+1> shows each text arrived once and in order.
  for (End* end : {&client, &bridge}) {
    for (uint32_t i = 0; i < kTexts; ++i) {
      const std::string& text = end->reliableIn[i];
      ASSERT_EQ(text.substr(0, text.find(' ')), "R" + std::to_string(i + 1)) << "position " << i;
    }
    EXPECT_GT(end->lastLatestIn, 0);
    // Nothing left waiting in the reorder window once all texts are in.
    EXPECT_TRUE(end->channel.reorder.held.empty());
  }
  // The link and the attacker did their part.
  EXPECT_GT(losses, 800u);
  EXPECT_GT(duplicates, 150u);
  EXPECT_GT(attacks, 200u);
  // Every attack is refused and counted, and duplicate copies of already accepted datagrams are
  // refused too, so the total must exceed the attack count.
  EXPECT_GT(client.channel.rejected + bridge.channel.rejected, attacks);
}

}  // namespace

TEST(LossyLink, ReliableExactlyOnceInOrderLatestNeverOlder) {
  // Three fixed seeds; SCOPED_TRACE labels failures with the seed, and the loop stops at the first
  // fatal failure.
  for (uint64_t seed : {20240611ull, 7ull, 99991ull}) {
    SCOPED_TRACE(seed);
    RunLink(seed);
    if (HasFatalFailure()) return;
  }
}
