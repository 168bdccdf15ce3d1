/*
 * Checks the bridge status packet three ways: ParseDjAudioStatus decodes a fixed-length packet
 * that AudioStatus builds from an AudioFields value, GetDjAudioState turns the stored status and a
 * clock reading into a state number, and FormatDjAudioStatus writes the matching wide-character
 * line. A parse either accepts the packet, copying every field and stamping the receive time and
 * counters, or refuses it and leaves the status untouched. State and text depend on the packet's
 * age, which is the clock reading minus the receive time given to the parse.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "beat/dj_clock_state.h"
#include "tests/djclock/osc_test_packets.h"

using namespace beat;

using namespace osctest;

namespace {

// Compares every field by name, counters and receive time included, so a refused parse that
// touched any one of them is caught.
bool SameStatus(const DjAudioStatus& a, const DjAudioStatus& b) {
  return a.valid == b.valid && a.received == b.received && a.state == b.state && a.delayMs == b.delayMs &&
         a.secondDelayMs == b.secondDelayMs && a.lossPermille == b.lossPermille && a.beatSync == b.beatSync &&
         a.sync == b.sync && a.sequence == b.sequence && a.receivedMs == b.receivedMs && a.packets == b.packets;
}

// Keeps only the low byte of each wide character up to the terminator; the expected lines are
// plain ASCII, so equal strings mean equal wide text.
std::string Narrow(const wchar_t* w) {
  std::string s;
  for (; *w; ++w) s.push_back(static_cast<char>(*w));
  return s;
}

// Each case edits one field of the default packet and says whether the parse must succeed.
// Boundaries come in pairs: delay 60000 is accepted and 60001 refused, -1 is accepted and -2
// refused, state 1 and 6 are accepted and 0 and 7 refused, and loss 1000 is accepted and 1001
// refused.
TEST(DjAudioStatusPacket, FieldRanges) {
  struct Case {
    const char* name;
    void (*edit)(AudioFields&);
    bool ok;
  };
  // lossPermille is unsigned, so the all-ones value is a huge count rather than -1, and it is
  // refused like 1001.
  const std::vector<Case> cases = {
      {"good", [](AudioFields&) {}, true},
      {"version 2", [](AudioFields& f) { f.version = 2; }, false},
      {"version 0", [](AudioFields& f) { f.version = 0; }, false},
      {"state 0", [](AudioFields& f) { f.state = 0; }, false},
      {"state 1", [](AudioFields& f) { f.state = 1; }, true},
      {"state 6", [](AudioFields& f) { f.state = 6; }, true},
      {"state 7", [](AudioFields& f) { f.state = 7; }, false},
      {"delay unknown", [](AudioFields& f) { f.delayMs = -1; }, true},
      {"delay -2", [](AudioFields& f) { f.delayMs = -2; }, false},
      {"delay 60000", [](AudioFields& f) { f.delayMs = 60000; }, true},
      {"delay 60001", [](AudioFields& f) { f.delayMs = 60001; }, false},
      {"second delay -2", [](AudioFields& f) { f.secondDelayMs = -2; }, false},
      {"second delay 60001", [](AudioFields& f) { f.secondDelayMs = 60001; }, false},
      {"loss 1000", [](AudioFields& f) { f.lossPermille = 1000; }, true},
      {"loss 1001", [](AudioFields& f) { f.lossPermille = 1001; }, false},
      {"loss -1 as unsigned", [](AudioFields& f) { f.lossPermille = 0xFFFFFFFFu; }, false},
      {"beat sync 2", [](AudioFields& f) { f.beatSync = 2; }, false},
      {"beat sync -1", [](AudioFields& f) { f.beatSync = -1; }, false},
      {"sync 3", [](AudioFields& f) { f.sync = 3; }, true},
      {"sync 4", [](AudioFields& f) { f.sync = 4; }, false},
      {"sequence 65535", [](AudioFields& f) { f.sequence = 65535; }, true},
      {"sequence 65536", [](AudioFields& f) { f.sequence = 65536; }, false},
  };
  for (const Case& c : cases) {
    AudioFields f;
    c.edit(f);
    Bytes p = AudioStatus(f);
    // The edits never change the length, so every refusal here comes from a field value.
    ASSERT_EQ(p.size(), beat::kDjAudioStatusPacketBytes);
    beat::DjAudioStatus a;
    const DjAudioStatus fresh = a;
    // On success the clock reading 5000 becomes receivedMs, and received and packets each count
    // this first accepted packet as 1.
    bool ok = beat::ParseDjAudioStatus(p.data(), p.size(), 5000, a);
    EXPECT_EQ(ok, c.ok) << c.name;
    if (ok) {
      EXPECT_TRUE(a.valid);
      EXPECT_EQ(a.received, 1u);
      EXPECT_EQ(a.packets, 1u);
      EXPECT_EQ(a.receivedMs, 5000u);
      EXPECT_EQ(a.state, f.state);
      EXPECT_EQ(a.delayMs, f.delayMs);
      EXPECT_EQ(a.secondDelayMs, f.secondDelayMs);
      EXPECT_EQ(a.lossPermille, f.lossPermille);
      EXPECT_EQ(a.beatSync, f.beatSync);
      EXPECT_EQ(a.sync, f.sync);
      EXPECT_EQ(a.sequence, f.sequence);
    } else {
      EXPECT_TRUE(SameStatus(a, fresh)) << c.name << ": a refused packet changed the status";
    }
  }
}

// Refuses a length of 63 and a length four bytes longer, then flips bit 5 of one byte at a time at
// several offsets; each flipped packet must be refused.
TEST(DjAudioStatusPacket, HeaderAndLength) {
  Bytes good = AudioStatus({});
  beat::DjAudioStatus a;
  EXPECT_FALSE(beat::ParseDjAudioStatus(good.data(), 63, 0, a));
  Bytes longer = Cat(good, Bytes{0, 0, 0, 0});
  EXPECT_FALSE(beat::ParseDjAudioStatus(longer.data(), longer.size(), 0, a));
  for (size_t i : {size_t{0}, size_t{4}, size_t{17}, size_t{21}, size_t{31}}) {
    Bytes p = good;
    p[i] ^= 0x20;
    EXPECT_FALSE(beat::ParseDjAudioStatus(p.data(), p.size(), 0, a)) << "byte " << i;
  }
  // All seven parses were refused, so the shared status never became valid.
  EXPECT_FALSE(a.valid);
  // The helper's packet starts with kDjAudioStatusHeader, so helper and parser agree on that
  // header.
  EXPECT_EQ(std::memcmp(good.data(), beat::kDjAudioStatusHeader, beat::kDjAudioStatusHeaderBytes), 0);
}

// Every packet is parsed at 10000 and read age ms later. Live (3) with beatSync 0 becomes kind 7
// and adds "beat sync waiting". Loss is per mille printed to one decimal, so 125 gives 12.5 %, 10
// gives 1.0 % and 9 prints nothing. Delay -1 prints "?". An age of 2000 is still fresh, but 2001
// gives kind 0 and "bridge not running" whatever the packet said.
TEST(DjAudioStatusPacket, StateAndLineFollowFreshness) {
  struct Case {
    AudioFields fields;
    uint64_t age;
    int32_t kind;
    const char* line;
  };
  auto f = [](int32_t state, int32_t delay, int32_t beatSync, uint32_t loss) {
    AudioFields x;
    x.state = state;
    x.delayMs = delay;
    x.beatSync = beatSync;
    x.lossPermille = loss;
    return x;
  };
  const std::vector<Case> cases = {
      {f(1, 0, 0, 0), 0, 1, "DJ audio: connecting..."},
      {f(2, 0, 0, 0), 10, 2, "DJ audio: buffering..."},
      {f(3, 120, 1, 0), 0, 3, "DJ audio: live / delay 120 ms"},
      {f(3, 120, 0, 0), 0, 7, "DJ audio: live / delay 120 ms / beat sync waiting"},
      {f(3, -1, 1, 9), 0, 3, "DJ audio: live / delay ? ms"},
      {f(3, 0, 1, 10), 0, 3, "DJ audio: live / delay 0 ms / loss 1.0 %"},
      {f(3, 60000, 0, 1000), 0, 7, "DJ audio: live / delay 60000 ms / beat sync waiting / loss 100.0 %"},
      {f(3, 45, 1, 125), 0, 3, "DJ audio: live / delay 45 ms / loss 12.5 %"},
      {f(4, 0, 0, 0), 0, 4, "DJ audio: lost - reconnecting"},
      {f(5, 0, 0, 0), 0, 5, "DJ audio: access denied (check ticket)"},
      {f(6, 0, 0, 0), 2000, 6, "DJ audio: DJ source offline"},
      {f(3, 120, 1, 0), 2001, 0, "DJ audio: bridge not running"},
      {f(5, 0, 0, 0), 2001, 0, "DJ audio: bridge not running"},
  };
  for (const Case& c : cases) {
    beat::DjAudioStatus a;
    Bytes p = AudioStatus(c.fields);
    ASSERT_TRUE(beat::ParseDjAudioStatus(p.data(), p.size(), 10000, a)) << c.line;
    EXPECT_EQ(beat::GetDjAudioState(a, 10000 + c.age), c.kind) << c.line;
    // 96 wide characters hold the longest expected line with room to spare.
    wchar_t line[96];
    beat::FormatDjAudioStatus(a, 10000 + c.age, line, 96);
    EXPECT_EQ(Narrow(line), c.line);
  }
}

// Without any packet the state is 0. The later buffers check that the formatter cuts the line to
// fit, terminates inside the given capacity, writes nothing at capacity 0 and returns quietly on a
// null buffer.
TEST(DjAudioStatusPacket, NoStatusAndOddBuffers) {
  beat::DjAudioStatus a;
  EXPECT_EQ(beat::GetDjAudioState(a, 0), 0);
  wchar_t line[96];
  beat::FormatDjAudioStatus(a, 0, line, 96);
  EXPECT_EQ(Narrow(line), "DJ audio: bridge not running");

  Bytes p = AudioStatus({});
  ASSERT_TRUE(beat::ParseDjAudioStatus(p.data(), p.size(), 10000, a));
  // A clock reading before the packet's time is not fresh.
  EXPECT_EQ(beat::GetDjAudioState(a, 9999), 0);

  wchar_t small[9];
  // The '#' fill makes a missing terminator show. Capacity 9 leaves room for 8 characters and the
  // NUL, which gives "DJ audio".
  std::wmemset(small, L'#', 9);
  FormatDjAudioStatus(a, 10000, small, 9);
  EXPECT_EQ(Narrow(small), "DJ audio");  // cut and terminated
  wchar_t one[1] = {L'#'};
  FormatDjAudioStatus(a, 10000, one, 1);
  EXPECT_EQ(one[0], L'\0');
  wchar_t untouched[1] = {L'#'};
  FormatDjAudioStatus(a, 10000, untouched, 0);
  EXPECT_EQ(untouched[0], L'#');
  FormatDjAudioStatus(a, 10000, nullptr, 96);
}

}  // namespace
