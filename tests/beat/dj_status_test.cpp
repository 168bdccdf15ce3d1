/*
 * Tests the DJ clock status helpers: the one-line JSON status text, the numbered clock state with
 * its once-only help texts, the audio-bridge announcements and the 500 ms status-file throttle. A
 * small strict JSON reader proves each formatted line parses and collects its top-level keys in
 * order. LiveInput builds a live clock 120 ms after a beat, and each case changes a few of its
 * fields. The report structs keep state between calls, so the steps in each test only hold in the
 * order written.
 */
#include "beat/dj_status.h"

#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_format.h"

using namespace beat;

namespace {

// A strict reader of one JSON value, enough to prove the status file parses:
// it returns false on anything RFC 8259 refuses and collects the keys of the
// top-level object in order.
class JsonReader {
 public:
  // Only a view is kept, so the text must outlive the reader.
  explicit JsonReader(std::string_view text) : s_(text) {}

  // Success needs the whole input used: for "{\"a\":1}\n{" the value ends before the second brace,
  // so i_ never reaches the end.
  bool ReadDocument(std::vector<std::string>* topKeys) {
    keys_ = topKeys;
    SkipSpace();
    if (!Value(0)) return false;
    SkipSpace();
    return i_ == s_.size();
  }

 private:
  // The first character picks the branch. Literal moves only on a match, so the three literals are
  // all tried from the same position, and words such as nan or inf fail all three.
  bool Value(int depth) {
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '{') return Object(depth);
    if (c == '[') return Array(depth);
    if (c == '"') return String(nullptr);
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) return Number();
    return Literal("true") || Literal("false") || Literal("null");
  }
  // An empty object is accepted only straight after the opening brace; after a comma a key string
  // is required, so a trailing comma fails in String. Keys are recorded only at depth 0, and a
  // repeated key is pushed again.
  bool Object(int depth) {
    ++i_;
    SkipSpace();
    if (Peek('}')) return ++i_, true;
    for (;;) {
      SkipSpace();
      std::string key;
      if (!String(&key)) return false;
      if (depth == 0 && keys_) keys_->push_back(key);
      SkipSpace();
      if (!Peek(':')) return false;
      ++i_;
      SkipSpace();
      if (!Value(depth + 1)) return false;
      SkipSpace();
      if (Peek('}')) return ++i_, true;
      if (!Peek(',')) return false;
      ++i_;
    }
  }
  // As in Object, a closing bracket right after a comma fails, here inside Value.
  bool Array(int depth) {
    ++i_;
    SkipSpace();
    if (Peek(']')) return ++i_, true;
    for (;;) {
      SkipSpace();
      if (!Value(depth + 1)) return false;
      SkipSpace();
      if (Peek(']')) return ++i_, true;
      if (!Peek(',')) return false;
      ++i_;
    }
  }
  // Passing null for out checks a value without keeping it. An escaped quote does not end the
  // string because the loop steps past the escaped character. Reaching the end of the input before
  // a closing quote gives false.
  bool String(std::string* out) {
    if (!Peek('"')) return false;
    for (++i_; i_ < s_.size(); ++i_) {
      const char c = s_[i_];
      if (c == '"') return ++i_, true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c == '\\') {
        if (++i_ >= s_.size() || std::string_view("\"\\/bfnrtu").find(s_[i_]) == std::string_view::npos)
          return false;
      }
      if (out) out->push_back(c);
    }
    return false;
  }
  // A leading zero consumes only that digit, so for 01 the Number succeeds and Object then fails
  // on the 1. A bare minus, 1. and 1e fail because Digits finds no digit.
  bool Number() {
    if (Peek('-')) ++i_;
    if (Peek('0')) {
      ++i_;
    } else if (!Digits()) {
      return false;
    }
    if (Peek('.')) {
      ++i_;
      if (!Digits()) return false;
    }
    if (Peek('e') || Peek('E')) {
      ++i_;
      if (Peek('+') || Peek('-')) ++i_;
      if (!Digits()) return false;
    }
    return true;
  }
  // True only if at least one digit was consumed.
  bool Digits() {
    const size_t start = i_;
    while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
    return i_ > start;
  }
  // substr clamps at the end, so a short tail simply mismatches.
  bool Literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }
  bool Peek(char c) const { return i_ < s_.size() && s_[i_] == c; }
  // Only the four JSON whitespace characters are skipped.
  void SkipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  std::string_view s_;
  size_t i_ = 0;
  // Where Object pushes top-level keys; set by ReadDocument.
  std::vector<std::string>* keys_ = nullptr;
};

// A scratch vector stands in when no keys are wanted, so keys_ is never null here.
bool ParsesAsJson(std::string_view text, std::vector<std::string>* keys = nullptr) {
  std::vector<std::string> ignored;
  return JsonReader(text).ReadDocument(keys ? keys : &ignored);
}

// The last beat message and the reference are at 50000 ms and now is 50120 ms, which gives an age
// of 120 ms; one beat at 128 BPM lasts 468.75 ms.
DjClockStatusInput LiveInput() {
  DjClockStatusInput in;
  in.live = true;
  in.clock.bpm = 128.0;
  in.clock.beat = 0.0;
  in.clock.refMs = 50'000;
  in.clock.lastBeatMessageMs = 50'000;
  in.clock.beatChangedMs = 50'000;
  in.clock.haveBeat = true;
  in.packets = 1234;
  in.nowMs = 50'120;
  in.offsetMs = 0.0;
  in.socketError = 0;
  in.audioKind = 7;
  in.audioState = 3;
  in.audioDelayMs = 85;
  in.audioLossPermille = 12;
  in.audioPackets = 99;
  in.audioRejected = 2;
  return in;
}

}  // namespace

// Checks the reader itself, so a passing ParsesAsJson below means something.
TEST(JsonReaderSelfCheck, RefusesWhatJsonRefuses) {
  for (const char* bad : {"{\"a\":nan}", "{\"a\":inf}", "{\"a\":1,}", "{\"a\":01}", "{\"a\":1.}", "{a:1}",
                          "{\"a\":1}\n{", "{\"a\":-}", "{\"a\":1e}"})
    EXPECT_FALSE(ParsesAsJson(bad)) << bad;
  for (const char* good : {"{}", "{\"a\":1e-05,\"b\":[true,null,-0.5]}", "{\"a\":{\"b\":\"x\\\"y\"}}"})
    EXPECT_TRUE(ParsesAsJson(good)) << good;
}

TEST(DjClockStatusJson, ExactLineKeysInOrderAndParses) {
  const std::string json = beat::FormatDjClockStatusJson(LiveInput());
  // 120 ms at 128 BPM: x = 0.256, phase 0.756.
  EXPECT_EQ(json,
            "{\"mode\":\"DJ\",\"live\":true,\"bpm\":128,\"phase\":0.756,\"packets\":1234,\"age_ms\":120,"
            "\"socket_error\":0,\"audio_kind\":7,\"audio_state\":3,\"audio_delay_ms\":85,"
            "\"audio_loss_permille\":12,\"audio_packets\":99,\"audio_rejected\":2}");
  std::vector<std::string> keys;
  ASSERT_TRUE(ParsesAsJson(json, &keys));
  const std::vector<std::string> order = {"mode",           "live",        "bpm",           "phase",
                                          "packets",        "age_ms",      "socket_error",  "audio_kind",
                                          "audio_state",    "audio_delay_ms", "audio_loss_permille",
                                          "audio_packets",  "audio_rejected"};
  EXPECT_EQ(keys, order);
  // The status line carries no newline of its own.
  EXPECT_NE(json.back(), '\n');
}

// Each fragment ends in a comma, which also proves the key is followed by another.
TEST(DjClockStatusJson, AgeAndNumberEdges) {
  struct Case {
    const char* what;
    void (*change)(DjClockStatusInput&);
    const char* fragment;
  } cases[] = {
      {"no beat seen", [](DjClockStatusInput& in) { in.clock.haveBeat = false; }, "\"age_ms\":-1,"},
      {"last beat in the future", [](DjClockStatusInput& in) { in.clock.lastBeatMessageMs = in.nowMs + 1; },
       "\"age_ms\":-1,"},
      {"beat this very millisecond", [](DjClockStatusInput& in) { in.nowMs = 50'000; }, "\"age_ms\":0,"},
      {"not live, no tempo yet",
       [](DjClockStatusInput& in) {
         // With bpm 0 the expected phases fit beat + 0.5 folded into [0, 1): beat 0.0 gives 0.5
         // and beat 0.50001 gives 1e-05.
         in.live = false;
         in.clock.bpm = 0.0;
         in.clock.beat = 0.0;
       },
       "\"live\":false,\"bpm\":0,\"phase\":0.5,"},
      {"six significant digits", [](DjClockStatusInput& in) { in.clock.bpm = 127.987654; }, "\"bpm\":127.988,"},
      {"tiny phase in exponent form",
       [](DjClockStatusInput& in) {
         in.clock.bpm = 0.0;
         in.clock.beat = 0.5 + 1e-5;
       },
       "\"phase\":1e-05,"},
      {"socket error and full counters",
       [](DjClockStatusInput& in) {
         in.socketError = 10013;
         // The counter is printed as all twenty digits, not in exponent form.
         in.packets = UINT64_MAX;
         in.audioDelayMs = -1;
         in.audioLossPermille = 1000;
       },
       "\"packets\":18446744073709551615,"},
  };
  for (const auto& c : cases) {
    beat::DjClockStatusInput in = LiveInput();
    c.change(in);
    const std::string json = beat::FormatDjClockStatusJson(in);
    EXPECT_NE(json.find(c.fragment), std::string::npos) << c.what << ": " << json;
    EXPECT_TRUE(ParsesAsJson(json)) << c.what << ": " << json;
  }
  // The table case only looks at packets, so the socket error and the negative delay are checked
  // here.
  beat::DjClockStatusInput in = LiveInput();
  in.socketError = 10013;
  in.audioDelayMs = -1;
  const std::string json = beat::FormatDjClockStatusJson(in);
  EXPECT_NE(json.find("\"socket_error\":10013,"), std::string::npos);
  EXPECT_NE(json.find("\"audio_delay_ms\":-1,"), std::string::npos);
  // A value JSON cannot spell stays readable.
  EXPECT_EQ(core::FormatDefaultDouble(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(core::FormatDefaultDouble(1234567.0), "1.23457e+06");
}

TEST(DjClockReport, StateLinesAndHelpTexts) {
  // The first flag false gives 0 whatever the error; with it true, a nonzero error gives 3, and
  // otherwise the last flag picks 2 over 1.
  EXPECT_EQ(beat::DjClockStateNumber(false, 10048, true), 0);
  EXPECT_EQ(beat::DjClockStateNumber(true, 10048, true), 3);
  EXPECT_EQ(beat::DjClockStateNumber(true, 0, true), 2);
  EXPECT_EQ(beat::DjClockStateNumber(true, 0, false), 1);

  beat::DjClockReport report;
  // DJ mode off from the start: state 0 logged once, on the first frame.
  auto a = beat::ReportDjClockState(report, 0, 0, false);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->logLine, "DJ clock state=0 (0 off, 1 waiting, 2 live, 3 socket error) WSA=0");
  EXPECT_TRUE(a->helpText.empty());
  // The same state a second time gives no report.
  EXPECT_FALSE(ReportDjClockState(report, 0, 0, false));

  struct Step {
    int32_t state, wsa;
    // Picks between the two waiting texts: true gives the F11 menu text, false the F2 text.
    bool malibu;
    const char* help;  // nullptr: no change, nothing logged
  } steps[] = {
      {1, 0, true, "DJ mode: waiting for rhythm. F11 menu, DJ mode: local music"},
      {1, 0, true, nullptr},
      {2, 0, false, "DJ clock connected"},
      {1, 0, false, ""},  // waiting again: shown once per process only
      {2, 0, false, ""},  // connected: only the first time
      {3, 10048, false, "DJ clock: socket error; see log"},
      {0, 10048, false, ""},
      {3, 10048, false, "DJ clock: socket error; see log"},  // every time
  };
  // The steps share one report, so each expectation depends on all the steps before it.
  for (const auto& s : steps) {
    const auto r = ReportDjClockState(report, s.state, s.wsa, s.malibu);
    if (!s.help) {
      EXPECT_FALSE(r) << s.state;
      continue;
    }
    ASSERT_TRUE(r) << s.state;
    EXPECT_EQ(r->helpText, s.help) << s.state;
    EXPECT_EQ(r->logLine, "DJ clock state=" + std::to_string(s.state) +
                              " (0 off, 1 waiting, 2 live, 3 socket error) WSA=" + std::to_string(s.wsa));
  }

  // Connected first: the waiting text is never shown afterwards; classic text otherwise.
  beat::DjClockReport fresh;
  // A fresh report with the flag false gets the F2 waiting text.
  EXPECT_EQ(beat::ReportDjClockState(fresh, 1, 0, false)->helpText, "DJ mode: waiting for rhythm. F2: local music");
  beat::DjClockReport connectedFirst;
  // Once connected has been reported, the waiting text is left empty.
  beat::ReportDjClockState(connectedFirst, 2, 0, false);
  EXPECT_EQ(beat::ReportDjClockState(connectedFirst, 1, 0, false)->helpText, "");
}

TEST(DjAudioReport, AnnouncesChangesAndResets) {
  beat::DjAudioReport report;
  const std::string line3 =
      "DJ audio bridge kind=3 (0 not running, 1 connecting, 2 buffering, 3 live, 4 lost, 5 denied, 6 source "
      "offline, 7 live/beat waiting)";
  // No packet accepted yet, so nothing is announced and lastAnnounced stays unset.
  EXPECT_FALSE(beat::ReportDjAudioState(report, true, false, 0));  // no packet accepted yet
  EXPECT_EQ(beat::ReportDjAudioState(report, true, true, 3).value_or(""), line3);
  EXPECT_FALSE(beat::ReportDjAudioState(report, true, true, 3));
  EXPECT_TRUE(beat::ReportDjAudioState(report, true, true, 7));
  // Turning DJ mode off announces nothing but clears lastAnnounced to -1.
  EXPECT_FALSE(beat::ReportDjAudioState(report, false, true, 7));  // DJ mode off resets
  EXPECT_EQ(report.lastAnnounced, -1);
  EXPECT_TRUE(beat::ReportDjAudioState(report, true, true, 7));  // so it is told again
}

TEST(DjStatusFileDue, AtMostEvery500Ms) {
  // Holds the earliest tick that is due; a due tick sets it to that tick plus 500. 1000 moves it
  // to 1500, and 5000 moves it to 5500, not 2000, so 5499 is still not due.
  uint64_t next = 0;
  struct Step {
    uint64_t tick;
    bool due;
  } steps[] = {{1000, true}, {1499, false}, {1500, true}, {1700, false}, {5000, true}, {5499, false}};
  for (const auto& s : steps) EXPECT_EQ(beat::DjStatusFileDue(next, s.tick), s.due) << s.tick;
}
