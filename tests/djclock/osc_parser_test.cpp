/*
 * Tests the OSC layer below the receiver. ReadOscString and ReadOscNumber read a padded string and
 * a single numeric argument against its tag string; ClassifyDjClockAddress maps an address and a
 * deck name to a kind and a subdivision multiplier; CommitOscDatagram parses a whole datagram into
 * a DjClockState and keeps all of it or none of it. Packet cases start from a state that already
 * holds a tempo, a beat and time stamps, so both outcomes show. The last tests follow how tempo
 * and beat messages move the anchor, and how DjClockPhase and IsDjClockLive read the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "beat/dj_clock_state.h"
#include "beat/osc_reader.h"
#include "tests/djclock/osc_test_packets.h"

using namespace beat;

using namespace osctest;

namespace {

// An OSC string ends in a NUL and is padded with zeros to the next multiple of four, counted from
// the start of the buffer rather than from the offset: from offset 1, "/a" ends at 3 and the next
// field starts at 4. The padding must be zero and must lie inside the data, and an offset already
// at the end fails.
TEST(OscReaders, StringPaddingAndBounds) {
  struct Case {
    const char* name;
    Bytes data;
    size_t offset;
    bool ok;
    std::string text;
    size_t next;
  };
  const std::vector<Case> cases = {
      {"three chars and NUL fill a word", {'/', 'a', 'b', 0}, 0, true, "/ab", 4},
      {"four chars need a second word", {'/', 'a', 'b', 'c', 0, 0, 0, 0}, 0, true, "/abc", 8},
      {"empty string", {0, 0, 0, 0}, 0, true, "", 4},
      {"padding must be zero", {'/', 0, 1, 0}, 0, false, "", 0},
      {"padding must be zero, last byte too", {'/', 0, 0, 1, 0, 0, 0, 0}, 0, false, "", 0},
      {"string ending on a later word", {'/', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0, 0, 0}, 0, true, "/abcdefgh", 12},
      {"ragged length", {'/', 'a', 'b', 0, '/', 0}, 4, false, "", 0},
      {"offset inside a word", {'x', '/', 'a', 0}, 1, true, "/a", 4},
      {"padding past the end", {'/', 'a', 'b', 'c', 0, 0}, 0, false, "", 0},
      {"no terminator", {'/', 'a', 'b', 'c'}, 0, false, "", 0},
      {"offset at the end", {'/', 'a', 'b', 0}, 4, false, "", 0},
      {"second string at its offset", {'/', 'a', 0, 0, ',', 'f', 0, 0}, 4, true, ",f", 8},
  };
  for (const Case& c : cases) {
    size_t offset = c.offset;
    const char* text = nullptr;
    size_t n = 0;
    bool ok = beat::ReadOscString(c.data.data(), c.data.size(), offset, text, n);
    EXPECT_EQ(ok, c.ok) << c.name;
    // The text and the new offset are compared only when both sides expect success.
    if (ok && c.ok) {
      EXPECT_EQ(std::string(text, n), c.text) << c.name;
      EXPECT_EQ(offset, c.next) << c.name;
    }
  }
}

// The word-at-a-time reader against the rule read byte by byte: the string
// runs to the first zero, its padding to the end of that word is zero and
// lies inside the data. Every start in the first three words of random
// buffers (a fixed seed) of zero, letter and high bytes.
TEST(OscReaders, StringReaderFollowsTheByteRule) {
  // A linear congruential generator with a fixed seed gives the same buffers on every run; each
  // call returns the upper 16 bits of its state.
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 20000; ++round) {
    // Buffers run from 0 to 40 bytes.
    Bytes data(next() % 41);
    for (uint8_t& b : data) {
      const uint32_t r = next() % 8;
      // Three bytes in eight are zero, four are the letters 'd' to 'g', and one is 0x87, a byte
      // with the high bit set.
      b = r < 3 ? 0 : r < 7 ? uint8_t('a' + r) : uint8_t(0x80 | r);
    }
    for (size_t start = 0; start < data.size() && start < 12; ++start) {
      // end is the first zero at or after start, and (end / 4 + 1) * 4 is the end of its word: a
      // zero at 5 pads to 8, and a zero at 4 also pads to 8.
      size_t end = start;
      while (end < data.size() && data[end] != 0) ++end;
      // The read succeeds only when the zero exists, its whole word fits in the data and every
      // byte after the zero in that word is zero.
      bool expected = end < data.size() && (end / 4 + 1) * 4 <= data.size();
      for (size_t i = end + 1; expected && i < (end / 4 + 1) * 4; ++i) expected = data[i] == 0;
      size_t offset = start;
      const char* text = nullptr;
      size_t n = 0;
      const bool ok = beat::ReadOscString(data.data(), data.size(), offset, text, n);
      ASSERT_EQ(ok, expected) << "round " << round << " start " << start;
      if (!ok) continue;
      EXPECT_EQ(offset, (end / 4 + 1) * 4);
      EXPECT_EQ(n, end - start);
      // text must point into the data itself at start, with n counting the characters before the
      // zero.
      EXPECT_EQ(text, reinterpret_cast<const char*>(data.data() + start));
    }
  }
}

// The tag string must be a comma followed by exactly one of f, i, d, T or F, and the argument
// bytes must be used up exactly: T and F take none and read as 1 and 0, f and i take four bytes
// and d takes eight. Non-finite values are refused, and on success the offset ends at the end of
// the data.
TEST(OscReaders, NumberByWholeTagString) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* tags;
    Bytes args;
    bool ok;
    double value;
  };
  Bytes f128, i7, im3, d05, fnan, finf, dinf;
  Put32(f128, 0x43000000);  // 128.0f
  Put32(i7, 7);
  // Casting -3 to unsigned stores its two's complement bits, which the reader must take back as a
  // signed -3.
  Put32(im3, static_cast<uint32_t>(-3));
  Put64(d05, 0x3FE0000000000000ull);  // 0.5
  Put32(fnan, 0x7FC00000);
  Put32(finf, 0x7F800000);
  Put64(dinf, 0x7FF0000000000000ull);
  const std::vector<Case> cases = {
      {",f", f128, true, 128.0},
      {",i", i7, true, 7.0},
      {",i", im3, true, -3.0},
      {",d", d05, true, 0.5},
      {",T", {}, true, 1.0},
      {",F", {}, true, 0.0},
      {",T", i7, false, 0},            // surplus bytes
      {",f", {}, false, 0},            // missing bytes
      {",d", f128, false, 0},          // four of eight bytes
      {",f", d05, false, 0},           // eight of four bytes
      {",f", fnan, false, 0},
      {",f", finf, false, 0},
      {",d", dinf, false, 0},
      {",s", f128, false, 0},
      {",ff", Cat(f128, f128), false, 0},
      {"f", f128, false, 0},           // tag string without its comma
      {",h", d05, false, 0},
      {"", {}, false, 0},
  };
  (void)inf;
  for (const Case& c : cases) {
    // Starting at -99 makes a value the reader never wrote stand out.
    double v = -99;
    size_t offset = 0;
    bool ok = beat::ReadOscNumber(c.args.data(), c.args.size(), offset, c.tags, v);
    EXPECT_EQ(ok, c.ok) << c.tags << " with " << c.args.size() << " bytes";
    if (ok && c.ok) {
      EXPECT_EQ(v, c.value) << c.tags;
      EXPECT_EQ(offset, c.args.size()) << c.tags;
    }
  }
}

// The root /bpm and /beat belong to the master deck only; other decks use /<deck>/bpm/current,
// /<deck>/playing and /<deck>/beat/subdiv/<n>. The cases put n in plain decimal between 0.125 and
// 16, both included, with a leading zero or a trailing point allowed; signs, exponents, spaces,
// words and extra points are Bad. Near misses, and addresses of other decks even when malformed,
// are Ignored rather than Bad.
TEST(OscReaders, AddressClassificationByDeck) {
  using K = DjClockAddressKind;
  struct Case {
    const char* address;
    const char* deck;
    K kind;
    double multiplier;
  };
  const std::vector<Case> cases = {
      {"/master/bpm/current", "master", K::Tempo, 1},
      {"/bpm", "master", K::Tempo, 1},
      {"/beat", "master", K::Beat, 1},
      {"/master/playing", "master", K::Playing, 1},
      {"/bpm", "B", K::Ignored, 1},
      {"/beat", "B", K::Ignored, 1},
      {"/B/bpm/current", "B", K::Tempo, 1},
      {"/B/playing", "B", K::Playing, 1},
      {"/A/bpm/current", "B", K::Ignored, 1},
      {"/A/beat/subdiv/4", "B", K::Ignored, 1},  // another deck's bad-looking address is none of ours
      {"/B/beat/subdiv/4", "B", K::Beat, 4},
      {"/master/beat/subdiv/4", "master", K::Beat, 4},
      {"/master/beat/subdiv/0.125", "master", K::Beat, 0.125},
      {"/master/beat/subdiv/16", "master", K::Beat, 16},
      {"/master/beat/subdiv/4.5", "master", K::Beat, 4.5},
      {"/master/beat/subdiv/02", "master", K::Beat, 2},
      {"/master/beat/subdiv/32", "master", K::Bad, 1},
      {"/master/beat/subdiv/16.01", "master", K::Bad, 1},
      {"/master/beat/subdiv/0.1", "master", K::Bad, 1},
      {"/master/beat/subdiv/", "master", K::Bad, 1},
      {"/master/beat/subdiv/x", "master", K::Bad, 1},
      {"/master/beat/subdiv/4x", "master", K::Bad, 1},
      {"/master/beat/subdiv/-4", "master", K::Bad, 1},
      {"/master/beat/subdiv/+4", "master", K::Bad, 1},
      {"/master/beat/subdiv/1e1", "master", K::Bad, 1},
      {"/master/beat/subdiv/4.", "master", K::Beat, 4},
      {"/master/beat/subdiv/1.2.3", "master", K::Bad, 1},
      {"/master/beat/subdiv/inf", "master", K::Bad, 1},
      {"/master/beat/subdiv/ 4", "master", K::Bad, 1},
      {"/master/beat/subdivision", "master", K::Ignored, 1},
      {"/master/bpm", "master", K::Ignored, 1},
      {"/master/bpm/current/x", "master", K::Ignored, 1},
      {"/masterx/bpm/current", "master", K::Ignored, 1},
      {"/BPM", "master", K::Ignored, 1},
  };
  for (const Case& c : cases) {
    beat::DjClockAddress a = beat::ClassifyDjClockAddress(c.address, c.deck);
    EXPECT_EQ(a.kind, c.kind) << c.address << " deck " << c.deck;
    // The multiplier is compared only for Beat; the table's 1 on other rows is not checked.
    if (a.kind == K::Beat) {
      EXPECT_EQ(a.multiplier, c.multiplier) << c.address;
    }
  }
}

// One datagram against a state that already holds a beat, so that a commit
// and a refusal are both visible.
struct PacketCase {
  const char* name;
  const char* deck;
  Bytes packet;
  bool committed;
  // check runs only for committed cases, on the state after the commit; a null check means nothing
  // beyond the common checks.
  std::function<void(const DjClockState&)> check;
};

// A tempo of 100 and a beat of 0.75 anchored at 9000, with five packets: values that differ from
// what the committed cases set, so both a commit and a refusal show in the fields checked.
DjClockState StartState(const char* deck) {
  DjClockState s;
  s.deck = deck;
  s.bpm = 100;
  s.beat = 0.75;
  s.lastBeatValue = 0.75;
  s.haveBeat = true;
  s.refMs = 9000;
  s.lastBeatMessageMs = 9000;
  s.beatChangedMs = 9000;
  s.packets = 5;
  return s;
}

// Every case starts from a fresh StartState and commits at 10000. A committed datagram adds one
// packet and keeps the deck; a refused one leaves packets, tempo, beat, anchor, playing and the
// beat message time as they were.
void RunPacketCases(const std::vector<PacketCase>& cases) {
  const uint64_t now = 10000;
  for (const PacketCase& c : cases) {
    beat::DjClockState state = StartState(c.deck);
    const DjClockState before = state;
    // A datagram that parses but holds no known message also returns false and counts no packet,
    // as the unknown-address and empty-bundle cases show.
    bool committed = beat::CommitOscDatagram(state, c.packet.data(), c.packet.size(), now);
    EXPECT_EQ(committed, c.committed) << c.name;
    if (committed) {
      EXPECT_EQ(state.packets, before.packets + 1) << c.name;
      EXPECT_EQ(state.deck, before.deck) << c.name;
      if (c.check) {
        SCOPED_TRACE(c.name);
        c.check(state);
      }
    } else {
      // Nothing of a refused datagram is kept.
      EXPECT_EQ(state.packets, before.packets) << c.name;
      EXPECT_EQ(state.bpm, before.bpm) << c.name;
      EXPECT_EQ(state.beat, before.beat) << c.name;
      EXPECT_EQ(state.refMs, before.refMs) << c.name;
      EXPECT_EQ(state.playing, before.playing) << c.name;
      EXPECT_EQ(state.lastBeatMessageMs, before.lastBeatMessageMs) << c.name;
    }
  }
}

auto Bpm(double v) {
  return [v](const DjClockState& s) { EXPECT_EQ(s.bpm, v); };
}
// A committed beat also moves the anchor refMs and lastBeatMessageMs to the commit time, 10000.
auto Beat(double v) {
  return [v](const DjClockState& s) {
    EXPECT_DOUBLE_EQ(s.beat, v);
    EXPECT_EQ(s.refMs, 10000u);
    EXPECT_EQ(s.lastBeatMessageMs, 10000u);
  };
}
auto Playing(bool v) {
  return [v](const DjClockState& s) { EXPECT_EQ(s.playing, v); };
}

// Tempo is taken from 20 up to 300 and refused at 19.9 and 300.1; beat is taken from 0 to 1
// inclusive; playing takes T, F or a number 0, and refuses 2 and 0.5. A subdivision scales the
// beat: 0.25 at subdiv/4 gives 1.0, and 1 at subdiv/0.125 gives 0.125. A known address needs one
// numeric argument and no bytes after it. An unknown address alone commits nothing, but it is no
// fault inside a bundle.
TEST(OscPacket, AddressesValuesAndTypes) {
  const Bytes goodBeat = Float("/beat", 0.5f);
  RunPacketCases({
      {"master /bpm", "master", Float("/bpm", 128), true, Bpm(128)},
      {"master /beat", "master", goodBeat, true, Beat(0.5)},
      {"deck bpm as int", "master", Int("/master/bpm/current", 20), true, Bpm(20)},
      {"deck bpm as double", "master", Double("/master/bpm/current", 300), true, Bpm(300)},
      {"deck B ignores /bpm", "B", Float("/bpm", 128), false, nullptr},
      {"deck B ignores /beat", "B", goodBeat, false, nullptr},
      {"deck B tempo", "B", Float("/B/bpm/current", 128), true, Bpm(128)},
      {"deck B subdivision", "B", Float("/B/beat/subdiv/4", 0.25f), true, Beat(1.0)},
      {"subdivision 4 of 0.25", "master", Float("/master/beat/subdiv/4", 0.25f), true, Beat(1.0)},
      {"subdivision 0.125 of 1", "master", Int("/master/beat/subdiv/0.125", 1), true, Beat(0.125)},
      {"subdivision 32", "master", Float("/master/beat/subdiv/32", 0.25f), false, nullptr},
      {"subdivision missing", "master", Float("/master/beat/subdiv/", 0.25f), false, nullptr},
      {"subdivision x", "master", Float("/master/beat/subdiv/x", 0.25f), false, nullptr},
      {"tempo 19.9", "master", Double("/bpm", 19.9), false, nullptr},
      {"tempo 300.1", "master", Double("/bpm", 300.1), false, nullptr},
      {"beat above 1", "master", Double("/beat", 1.0000001), false, nullptr},
      {"beat below 0", "master", Float("/beat", -0.01f), false, nullptr},
      {"beat 1 exactly", "master", Int("/beat", 1), true, Beat(1.0)},
      {"beat NaN", "master", Message("/beat", ",f", {0x7F, 0xC0, 0, 0}), false, nullptr},
      {"playing int 2", "master", Int("/master/playing", 2), false, nullptr},
      {"playing F", "master", False("/master/playing"), true, Playing(false)},
      {"playing T", "master", True("/master/playing"), true, Playing(true)},
      {"playing float 0", "master", Float("/master/playing", 0), true, Playing(false)},
      {"playing 0.5", "master", Double("/master/playing", 0.5), false, nullptr},
      {"string argument on a known address", "master", Message("/bpm", ",s", {'1', '2', '8', 0}), false, nullptr},
      {"two arguments", "master", Message("/bpm", ",ff", Bytes{0x43, 0, 0, 0, 0x43, 0, 0, 0}), false, nullptr},
      {"surplus bytes", "master", Cat(Float("/bpm", 128), Bytes{0, 0, 0, 0}), false, nullptr},
      {"missing type tags", "master", Bytes{'/', 'b', 'p', 'm', 0, 0, 0, 0}, false, nullptr},
      {"address without slash", "master", Float("bpm", 128), false, nullptr},
      {"empty address", "master", Message("", ",T"), false, nullptr},
      {"unknown address alone changes nothing", "master", Message("/mixer/fader", ",s", {'u', 'p', 0, 0}), false, nullptr},
      {"unknown address with any types is no fault", "master",
       Bundle({Message("/mixer/fader", ",sih", Bytes(16, 0)), Float("/bpm", 128)}), true, Bpm(128)},
      {"three bytes", "master", Bytes{'/', 0, 0}, false, nullptr},
      {"empty datagram", "master", Bytes{}, false, nullptr},
  });
}

// One bad message spoils every other message in the datagram. Time tag 0 is taken, while 2 and a
// later time are refused. An element size of 0, an element running past the end, leftover bytes or
// a three-byte element each refuse the datagram. Four nested levels are taken and five refused,
// and the 64-message limit counts messages at every level.
TEST(OscPacket, BundlesAreAllOrNothing) {
  const Bytes tempo = Float("/bpm", 128), beat = Float("/beat", 0.5f), playing = False("/master/playing");
  const Bytes empty = Bundle({});
  std::vector<Bytes> sixtyFour(64, beat), sixtyFive(65, beat);
  // 33 messages at the top and 32 one level down: 65 in the datagram.
  std::vector<Bytes> split(32, beat);
  Bytes inner = BundleOf(split);
  // inner was built from the first 32 beats before these two pushes, so it holds only those.
  split.push_back(beat);
  split.push_back(inner);
  // In the last case "#bundle!" is not the bundle marker, so it is read as a message whose address
  // lacks the leading slash, and it is refused.
  RunPacketCases({
      {"tempo beat playing", "master", Bundle({tempo, beat, playing}), true,
       [](const DjClockState& s) {
         EXPECT_EQ(s.bpm, 128);
         EXPECT_EQ(s.beat, 0.5);
         EXPECT_FALSE(s.playing);
       }},
      {"time tag 0", "master", Bundle({tempo}, 0), true, Bpm(128)},
      {"time tag 2", "master", Bundle({tempo}, 2), false, nullptr},
      {"a later time", "master", Bundle({tempo}, 0xE000000000000000ull), false, nullptr},
      {"tempo 19.9 spoils the beat beside it", "master", Bundle({beat, Double("/bpm", 19.9)}), false, nullptr},
      {"tempo 300.1 spoils the beat beside it", "master", Bundle({Double("/bpm", 300.1), beat}), false, nullptr},
      {"bad subdivision spoils the tempo", "master", Bundle({tempo, Float("/master/beat/subdiv/x", 0.5f)}), false,
       nullptr},
      {"empty bundle is good but changes nothing", "master", Bundle({}), false, nullptr},
      {"15-byte bundle", "master", Bytes(empty.begin(), empty.begin() + 15), false, nullptr},
      {"8-byte bundle head alone", "master", Bytes(empty.begin(), empty.begin() + 8), false, nullptr},
      {"element size 0", "master", Cat(Bundle({tempo}), Bytes{0, 0, 0, 0}), false, nullptr},
      {"element longer than the rest", "master", Cat(Bundle({}), Cat(Bytes{0, 0, 0, 20}, tempo)), false, nullptr},
      {"two bytes left after an element", "master", Cat(Bundle({tempo}), Bytes{0, 0}), false, nullptr},
      {"element of three bytes", "master", Cat(Bundle({}), Bytes{0, 0, 0, 3, '/', 0, 0}), false, nullptr},
      {"four levels down", "master", Nested(tempo, 4), true, Bpm(128)},
      {"five levels down", "master", Nested(tempo, 5), false, nullptr},
      {"five levels down beside a good one", "master", Bundle({beat, Nested(tempo, 4)}), false, nullptr},
      {"64 messages", "master", BundleOf(sixtyFour), true, Beat(0.5)},
      {"65 messages", "master", BundleOf(sixtyFive), false, nullptr},
      {"65 messages over two levels", "master", BundleOf(split), false, nullptr},
      {"bundle name without its NUL is a message", "master",
       Cat(Bytes{'#', 'b', 'u', 'n', 'd', 'l', 'e', '!'}, Bytes(8, 0)), false, nullptr},
  });
}

TEST(OscPacket, LargestDatagram) {
  // One known message and an ignored one whose string fills the datagram to
  // exactly the largest size.
  Bytes tempo = Float("/bpm", 128);
  // The bundle head, two element sizes and the filler's tag word leave this
  // much for its padded address.
  size_t padded = beat::kOscMaxPacketBytes - 16 - 8 - tempo.size() - 4;
  // The slash plus padded - 2 x's is padded - 1 characters, and its NUL makes exactly padded
  // bytes, which the size check confirms.
  std::string address = "/" + std::string(padded - 2, 'x');
  Bytes filler = Message(address, ",");
  Bytes packet = Bundle({tempo, filler});
  ASSERT_EQ(packet.size(), beat::kOscMaxPacketBytes);
  RunPacketCases({{"4096 bytes", "master", packet, true, Bpm(128)}});
  // Four more characters add exactly one word, which puts the datagram four bytes over the limit,
  // and the whole datagram is refused, tempo included.
  Bytes over = Bundle({tempo, Message(address + "abcd", ",")});
  ASSERT_EQ(over.size(), beat::kOscMaxPacketBytes + 4);
  RunPacketCases({{"4100 bytes", "master", over, false, nullptr}});
}

// The tempo carries the beat along at the old tempo; a beat that repeats its
// value keeps the time it last moved.
TEST(OscPacket, TempoAndBeatTimeline) {
  beat::DjClockState s;
  auto send = [&](const Bytes& p, uint64_t now) { return beat::CommitOscDatagram(s, p.data(), p.size(), now); };

  ASSERT_TRUE(send(Float("/bpm", 120), 500));
  EXPECT_EQ(s.bpm, 120);
  EXPECT_EQ(s.refMs, 0u);  // no beat yet: the anchor waits for one

  ASSERT_TRUE(send(Float("/beat", 0.5f), 1000));
  EXPECT_EQ(s.beatChangedMs, 1000u);
  EXPECT_EQ(s.lastBeatMessageMs, 1000u);

  // The carried beat is 0.5 + 1 = 1.5 and is not wrapped; the anchor moves to 1500, and only after
  // that does the new tempo apply.
  ASSERT_TRUE(send(Float("/bpm", 140), 1500));  // 500 ms at 120 BPM is one beat
  EXPECT_DOUBLE_EQ(s.beat, 1.5);
  EXPECT_EQ(s.refMs, 1500u);
  EXPECT_EQ(s.bpm, 140);

  // A repeat is judged against the last received beat value, not the carried beat. 0.5 at 1600
  // repeats the 0.5 received at 1000 even though the carried beat was 1.5, so beatChangedMs stays
  // 1000 while the message time and the anchor move on.
  ASSERT_TRUE(send(Float("/beat", 0.5f), 1600));
  ASSERT_TRUE(send(Double("/beat", 0.5000005), 1900));  // within 1e-6
  EXPECT_EQ(s.beatChangedMs, 1000u);
  EXPECT_EQ(s.lastBeatMessageMs, 1900u);
  EXPECT_EQ(s.refMs, 1900u);

  ASSERT_TRUE(send(Float("/beat", 0.75f), 2000));
  EXPECT_EQ(s.beatChangedMs, 2000u);
  // The repeat check uses the scaled value, 0.1875 × 4.
  ASSERT_TRUE(send(Float("/master/beat/subdiv/4", 0.1875f), 2100));  // 0.75 again, by another road
  EXPECT_EQ(s.beatChangedMs, 2000u);

  // A tempo message whose time lies before the anchor does not run the beat
  // backwards; it re-anchors at its own time.
  ASSERT_TRUE(send(Float("/bpm", 90), 50));
  EXPECT_DOUBLE_EQ(s.beat, 0.75);
  EXPECT_EQ(s.refMs, 50u);
  // Eight datagrams were sent, and each one committed.
  EXPECT_EQ(s.packets, 8u);
}

// A beat that keeps repeating its value stops the clock 350 ms after it last
// moved, however fresh its messages are.
TEST(OscPacket, RepeatedBeatEndsTheLiveClock) {
  beat::DjClockState s;
  auto send = [&](const Bytes& p, uint64_t now) { ASSERT_TRUE(beat::CommitOscDatagram(s, p.data(), p.size(), now)); };
  send(Bundle({Float("/bpm", 120), Float("/beat", 0.5f)}), 1000);
  send(Float("/beat", 0.5f), 1200);
  send(Float("/beat", 0.5f), 1340);
  // The beat last moved at 1000, so the clock is live through 1350 and not at 1351. A new value at
  // 1400 makes it live again at 1700, and playing false ends it at once.
  EXPECT_TRUE(beat::IsDjClockLive(true, beat::DjClockTimingOf(s), 1350, 5000));
  EXPECT_FALSE(beat::IsDjClockLive(true, beat::DjClockTimingOf(s), 1351, 5000));
  send(Float("/beat", 0.6f), 1400);
  EXPECT_TRUE(beat::IsDjClockLive(true, beat::DjClockTimingOf(s), 1700, 5000));
  send(False("/master/playing"), 1710);
  EXPECT_FALSE(beat::IsDjClockLive(true, beat::DjClockTimingOf(s), 1720, 5000));
}

// The expected phases equal the fractional part of beat + (now - refMs - offset) × bpm / 60000 +
// 0.5. At 120 BPM, beat 0.5 and 250 ms after the anchor, that is 0.5 + 0.5 + 0.5 = 1.5, so the
// phase is 0.5. An offset of 250 takes the elapsed time back to 0 and the phase to 0. With bpm 0
// the time term drops out, and a reading before the anchor gives negative elapsed beats.
TEST(DjClockPhase, BeatAnchorTempoAndOffset) {
  struct Case {
    double bpm, beat;
    uint64_t refMs, now;
    double offset, phase;
  };
  const std::vector<Case> cases = {
      {0, 0.25, 0, 5000, 0, 0.75},        // no tempo: the beat value alone
      {0, 0.5, 0, 5000, 0, 0.0},
      {120, 0.5, 1000, 1000, 0, 0.0},
      {120, 0.5, 1000, 1250, 0, 0.5},     // half a beat later: on the beat
      {120, 0.5, 1000, 1250, 250, 0.0},   // the offset delays the clock
      {120, 0.5, 1000, 750, 0, 0.5},      // before the anchor it runs back
      {60, 3.0, 0, 250, 0, 0.75},
  };
  for (const Case& c : cases) {
    beat::DjClockState s;
    s.bpm = c.bpm;
    s.beat = c.beat;
    s.refMs = c.refMs;
    EXPECT_NEAR(s.DjClockPhase(c.now, c.offset), c.phase, 1e-12) << c.bpm << " " << c.beat << " " << c.now;
  }
  // Just below a whole number the fraction stays below 1.
  beat::DjClockState s;
  // Here the sum lands just below zero, where taking the fraction in floating point can round up
  // to exactly 1; the result must stay in [0, 1).
  s.beat = std::nextafter(-0.5, -1.0);
  double p = s.DjClockPhase(0, 0);
  EXPECT_GE(p, 0.0);
  EXPECT_LT(p, 1.0);
}

}  // namespace
