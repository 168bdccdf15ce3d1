/*
 * Drives the plug-in's per-frame entry point on the synthetic game through the drawing fixture,
 * and checks what each frame leaves behind: beat phase and count, INI values, log lines, help-box
 * texts and calls to the fake music setter. Every test calls Start with an INI text and then Frame
 * with a step in milliseconds; the first Frame only starts the clock and the key records.
 * DjClockFrameTest adds a sender socket on loopback that feeds OSC packets to the plug-in's DJ
 * clock port. It also reads QuorlatineDJClock.json as an ordered list of key and value pairs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/drawing_frame.h"
#include "beat/beat_settings.h"
#include "beat/bounce_settings.h"
#include "beat/dj_clock.h"
#include "beat/dj_clock_receiver.h"
#include "beat/dj_state.h"
#include "beat/state.h"
#include "core/crash_diagnostics.h"
#include "game/addresses.h"
#include "platform/host/host_files.h"
#include "profiles/verified_build.h"
#include "tests/djclock/osc_test_packets.h"
#include "tests/drawing/drawing_fixture.h"
#include "tests/drawing/flat_json.h"
#include "tests/support/status_writer_thread.h"
#include "ui/help_message.h"
#include "ui/toggles.h"

using namespace game;

using namespace app;
using namespace beat;
using namespace core;
using namespace ui;

namespace drawing_test {
namespace {

using osctest::Bytes;

// Windows virtual-key codes, as passed to platform::host::TapKey and SetKeyDown.
constexpr int kF2 = 0x71, kF3 = 0x72, kF4 = 0x73, kF5 = 0x74, kF6 = 0x75, kF7 = 0x76, kF8 = 0x77, kF9 = 0x78,
              kF10 = 0x79, kPageUp = 0x21, kPageDown = 0x22, kEnd = 0x23, kHome = 0x24;

// The expected settings log line: the reason, one space, then the values text that the plug-in
// prints after it.
std::string Settings(const char* reason, const char* values) { return std::string(reason) + " " + values; }

// ---- the set tempo ----

TEST_F(DrawingFrameTest, SetTempoDrivesPhaseAndCountWhileTheGameRunsInFront) {
  // INI texts use CRLF line ends, as the files the plug-in reads do.
  Start("[Quorlatine]\r\nBPM=120\r\n");
  Frame();  // the first frame has no step
  // Both start at zero, so the loop below can give them as multiples of 0.04.
  EXPECT_EQ(beat::Beat().BeatPhase, 0.0);
  EXPECT_EQ(beat::Beat().BeatCount, 0.0);

  // 120 BPM in 20 ms frames: 0.04 of a beat per frame; the count follows the
  // phase one frame later and runs on through the wrap at 1.
  for (int i = 1; i <= 30; ++i) {
    // At 120 BPM a beat lasts 500 ms, so a 20 ms step adds 20 / 500 = 0.04 of a beat.
    Frame(20);
    // For example, at i = 25 the phase is fmod(1.0, 1.0) = 0, and at i = 30 it is 0.2.
    ASSERT_NEAR(beat::Beat().BeatPhase, std::fmod(0.04 * i, 1.0), 1e-9) << i;
    // At i = 30 the count is 1.16: it passed 1 at the wrap and is one step behind the 1.2 of beats
    // that have gone by.
    ASSERT_NEAR(beat::Beat().BeatCount, 0.04 * (i - 1), 1e-9) << i;
  }
  // The unstepped first frame plus the 30 stepped ones.
  EXPECT_EQ(core::FrameCounter.load(), 31u);

  // Each case sets the pause flag and the window state, then runs one frame with that step. The
  // cases run in order, each starting from the phase the one before left.
  struct Case {
    const char* what;
    uint64_t stepMs;
    bool paused;
    bool inFront;
    bool advances;
  } cases[] = {
      {"a step over 0.25 s is skipped", 300, false, true, false},
      {"a step of 0.24 s counts", 240, false, true, true},
      {"paused", 20, true, true, false},
      {"in the background", 20, false, false, false},
      {"back in front", 20, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetPaused(c.paused);
    platform::host::SetOwnWindowInFront(c.inFront);
    const double before = beat::Beat().BeatPhase;
    Frame(c.stepMs);
    // A step that counts adds stepMs / 500 beats. The 240 ms case adds 0.48; the 300 ms step is
    // over the 0.25 s bound and adds nothing.
    const double expected = c.advances ? std::fmod(before + c.stepMs / 500.0, 1.0) : before;
    EXPECT_NEAR(beat::Beat().BeatPhase, expected, 1e-9);
  }
  // Standing still, the count catches up with the phase and stays.
  const double phase = beat::Beat().BeatPhase;
  SetPaused(true);
  Frame(20);
  Frame(20);
  EXPECT_EQ(beat::Beat().BeatPhase, phase);
  // The beats that went by are 30 × 0.04 = 1.2 from the loop, 0.48 from the 240 ms step and 0.04
  // from the back-in-front frame, which makes 1.72.
  EXPECT_NEAR(beat::Beat().BeatCount, 0.04 * 30 + 0.48 + 0.04, 1e-9);
}

TEST_F(DrawingFrameTest, NoObjectClassOnStopsTheClock) {
  // Enabled and OtherVehicles are both 0, so no object class is on.
  Start("[Quorlatine]\r\nBPM=120\r\nEnabled=0\r\nOtherVehicles=0\r\n");
  Frame();
  Frame(20);
  Frame(20);
  // With the classes on, two 20 ms steps would have put the phase at 0.08.
  EXPECT_EQ(beat::Beat().BeatPhase, 0.0);
}

// ---- the DJ clock ----

class DjClockFrameTest : public DrawingFrameTest {
 protected:
  // The extra lines go before [Controls], so they land in the [DJClock] section. The sender is
  // bound to an ephemeral loopback port of its own.
  void StartDj(const std::string& extra = "", Build build = Build::Steam) {
    port_ = FreeLoopbackPort();
    ASSERT_NE(port_, 0);
    Start("[DJClock]\r\nEnabled=1\r\nPort=" + std::to_string(port_) + "\r\nTimeoutMs=5000\r\n" + extra +
              "[Controls]\r\nLayout=classic\r\n",
          build);
    ASSERT_EQ(tx_.Open(), 0);
    ASSERT_EQ(tx_.Bind({platform::kIpv4Loopback, 0}, false), 0);
  }
  // One UDP datagram to the port that the plug-in was told to listen on.
  void Send(const Bytes& packet) {
    ASSERT_EQ(tx_.SendTo(packet.data(), packet.size(), {platform::kIpv4Loopback, port_}), 0);
  }
  std::string StatusPath() const { return folder_ + "QuorlatineDJClock.json"; }
  bool StatusFileExists() const { return std::filesystem::exists(StatusPath()); }
  // On a parse failure this records a test failure and returns an empty list, so later size checks
  // fail as well.
  FlatJson Status() const {
    const std::string text = testing_support::ReadText(StatusPath());
    auto parsed = ParseFlatJson(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(FlatJson{});
  }

  uint16_t port_ = 0;
  platform::UdpSocket tx_;
};

// The order the status file must keep. The tests index values by it: 1 is live, 4 packets, 5
// age_ms and 6 socket_error.
const char* const kStatusKeys[] = {"mode",          "live",        "bpm",
                                   "phase",         "packets",     "age_ms",
                                   "socket_error",  "audio_kind",  "audio_state",
                                   "audio_delay_ms", "audio_loss_permille", "audio_packets",
                                   "audio_rejected"};

void ExpectStatusKeys(const FlatJson& j) {
  ASSERT_EQ(j.size(), std::size(kStatusKeys));
  for (size_t i = 0; i < j.size(); ++i) EXPECT_EQ(j[i].first, kStatusKeys[i]);
}

// The log line the plug-in writes on each change of the DJ clock state, with the Winsock error
// code.
std::string StateLine(int state, int wsa) {
  return "DJ clock state=" + std::to_string(state) + " (0 off, 1 waiting, 2 live, 3 socket error) WSA=" +
         std::to_string(wsa);
}

// A disk that stalls the status file writer stalls no frame: the drawing
// frames go on and the clock follows its packets, and once the disk answers
// the file holds the newest status, not the one the writer was stuck on.
TEST_F(DjClockFrameTest, AStalledDiskHoldsUpNoFrameAndTheNewestStatusIsWritten) {
  StartDj();
  // Writes to the status file now block in the host fake until released, so the writer thread
  // sticks inside its write.
  platform::host::HoldWholeFileWrites(StatusPath());
  // Frames without the fixture's frame end, which plays the writer's part on
  // this thread: here the writer's own thread does it.
  app::OnDrawingFrame();
  // From here on the status file writer runs on its own thread and takes the status that this
  // first frame left pending.
  testing_support::StatusWriterThread writer;
  ASSERT_TRUE(writer.Running());
  // Waits until the writer is really held in that first write before any more frames run.
  ASSERT_TRUE(platform::host::AwaitHeldWholeFileWrite(10000));
  for (int i = 1; i <= 20; ++i) {
    // Each frame hears one more bundle, with the beat moved on by 0.05 and 100 ms stepped, so the
    // clock stays live all the way through.
    Send(osctest::Bundle({osctest::Float("/bpm", 120), osctest::Float("/beat", 0.05f * static_cast<float>(i))}));
    platform::host::AdvanceTickMs(100);
    app::OnDrawingFrame();
  }
  EXPECT_TRUE(beat::Beat().DjClockLive);
  EXPECT_EQ(beat::GetDjClockReceiver().State().packets, 20u);
  // The held write has not finished yet, so no file exists even after twenty frames.
  EXPECT_FALSE(StatusFileExists());

  platform::host::ReleaseWholeFileWrites();
  // Two writes in all: the one that was held, then one more that carries the newest pending
  // status.
  ASSERT_TRUE(platform::host::AwaitWholeFileWritesDone(StatusPath(), 2, 10000));
  const FlatJson j = Status();
  ASSERT_EQ(j.size(), std::size(kStatusKeys));
  EXPECT_EQ(j[1].second.text, "true");
  // Twenty packets shows the second write holds the status of the last frame, not that of the
  // first.
  EXPECT_EQ(j[4].second.text, "20");
  EXPECT_EQ(platform::host::WholeFileWritesDone(StatusPath()), 2u);
}

TEST_F(DjClockFrameTest, LiveClockSetsThePhaseAndTheStatusFileFollowsEvery500Ms) {
  StartDj();
  Frame();  // opens the port; nothing heard yet
  EXPECT_TRUE(beat::GetDjClockReceiver().SocketOpen());
  EXPECT_FALSE(beat::Beat().DjClockLive);
  {
    // The status file was written on the very first frame.
    FlatJson j = Status();
    ExpectStatusKeys(j);
    EXPECT_EQ(j[0].second.text, "DJ");
    EXPECT_EQ(j[1].second.text, "false");
    EXPECT_EQ(j[4].second.text, "0");
    EXPECT_EQ(j[5].second.text, "-1");  // no beat seen
  }

  Send(osctest::Bundle({osctest::Float("/bpm", 120), osctest::Float("/beat", 0.25f)}));
  Frame(20);
  EXPECT_TRUE(beat::Beat().DjClockLive);
  EXPECT_DOUBLE_EQ(beat::Beat().BeatPhase, 0.75);  // beat 0.25 heard now, shifted by half a beat
  Frame(100);
  EXPECT_TRUE(beat::Beat().DjClockLive);
  EXPECT_NEAR(beat::Beat().BeatPhase, 0.95, 1e-9);  // 100 ms at 120 BPM is 0.2 of a beat
  // The waiting message comes from the first frame and the connected message from the first live
  // frame, each once.
  EXPECT_EQ(HelpTexts(), (std::vector<std::string>{"DJ mode: waiting for rhythm. F2: local music",
                                                   "DJ clock connected"}));

  // 500 ms after the first write the file is due again.
  Send(osctest::Float("/beat", 0.5f));
  // Since the first write the frames have stepped 20 + 100 = 120 ms, so 380 more makes the 500 ms
  // at which the file is due.
  Frame(380);
  ASSERT_TRUE(StatusFileExists());
  const std::string text = testing_support::ReadText(StatusPath());
  EXPECT_EQ(text.back(), '}');
  FlatJson j = Status();
  ExpectStatusKeys(j);
  // Live at 120 BPM after two packets. The values are compared in the key order above.
  const std::vector<std::string> values = {"DJ", "true", "120", "0", "2", "0", "0", "0", "0", "-1", "0", "0", "0"};
  for (size_t i = 0; i < j.size() && i < values.size(); ++i) EXPECT_EQ(j[i].second.text, values[i]) << j[i].first;

  // Removing the file shows the next write by its coming back. One millisecond short of 500 ms
  // writes nothing.
  std::filesystem::remove(StatusPath());
  Frame(499);
  EXPECT_FALSE(StatusFileExists());
  Frame(1);
  EXPECT_TRUE(StatusFileExists());

  // Waiting, live, and waiting again once the beat stood still for 350 ms.
  std::vector<std::string> states;
  for (const auto& line : NewLogLines())
    if (line.rfind("DJ clock state=", 0) == 0) states.push_back(line);
  EXPECT_EQ(states, (std::vector<std::string>{StateLine(1, 0), StateLine(2, 0), StateLine(1, 0)}));
}

TEST_F(DjClockFrameTest, ABeatThatStopsMovingKillsTheClockAndThePhaseStandsStill) {
  StartDj();
  Frame();
  Send(osctest::Bundle({osctest::Float("/bpm", 120), osctest::Float("/beat", 0.25f)}));
  Frame(20);
  ASSERT_TRUE(beat::Beat().DjClockLive);
  // The same beat value again keeps its first arrival as the last change:
  // with a 5000 ms time-out the 350 ms bound still ends the clock.
  Frame(200);
  Send(osctest::Float("/beat", 0.25f));
  Frame(150);
  EXPECT_TRUE(beat::Beat().DjClockLive);
  const double phase = beat::Beat().BeatPhase;
  // 351 ms after the last change of the beat, the clock is no longer live.
  Frame(1);
  EXPECT_FALSE(beat::Beat().DjClockLive);
  // The phase keeps its last value. It is neither reset nor run on by the set tempo.
  EXPECT_EQ(beat::Beat().BeatPhase, phase);
  Frame(20);
  Frame(20);
  EXPECT_EQ(beat::Beat().BeatPhase, phase);
  EXPECT_TRUE(Logged(StateLine(1, 0)));
  // "waiting" is said once, and never after "connected".
  EXPECT_EQ(HelpTexts(), (std::vector<std::string>{"DJ mode: waiting for rhythm. F2: local music",
                                                   "DJ clock connected"}));
  // 500 ms on, a write is due again, and it reports the dead clock.
  Frame(500);
  EXPECT_EQ(Status()[1].second.text, "false");

  // A deck reported stopped is not live either, however fresh its beat.
  Send(osctest::Bundle({osctest::Float("/beat", 0.5f), osctest::False("/master/playing")}));
  Frame(20);
  EXPECT_FALSE(beat::Beat().DjClockLive);
}

TEST_F(DjClockFrameTest, SocketErrorShowsAsStateThree) {
  // This bind address makes the receiver fail with error 10013, which the plug-in logs as state 3
  // and shows once in the help box.
  StartDj("BindAddress=0.0.0.0\r\n");
  Frame();
  Frame(20);
  EXPECT_TRUE(Logged(StateLine(3, 10013)));
  EXPECT_EQ(HelpTexts(), std::vector<std::string>{"DJ clock: socket error; see log"});
  FlatJson j = Status();
  ExpectStatusKeys(j);
  // Index 6 is socket_error, which carries the same code as the log line.
  EXPECT_EQ(j[6].second.text, "10013");
}

TEST_F(DjClockFrameTest, AudioBridgeChangesAreShownAndLogged) {
  StartDj();
  Frame();
  // With the default fields the bridge reports live with a 120 ms delay, which is kind 3.
  osctest::AudioFields live;
  Send(osctest::AudioStatus(live));
  Frame(20);
  osctest::AudioFields waiting;
  // Beat sync off turns the kind into 7. A loss of 25 permille is shown as 2.5 %.
  waiting.beatSync = 0;
  waiting.lossPermille = 25;
  Send(osctest::AudioStatus(waiting));
  Frame(20);
  Frame(20);  // unchanged: nothing more
  const std::vector<std::string> help = HelpTexts();
  // The DJ waiting message, then one message for each change of the audio kind.
  ASSERT_EQ(help.size(), 3u);
  EXPECT_EQ(help[1], "DJ audio: live / delay 120 ms");
  EXPECT_EQ(help[2], "DJ audio: live / delay 120 ms / beat sync waiting / loss 2.5 %");
  const char* kinds = " (0 not running, 1 connecting, 2 buffering, 3 live, 4 lost, 5 denied, 6 source offline, 7 "
                      "live/beat waiting)";
  EXPECT_TRUE(Logged(std::string("DJ audio bridge kind=3") + kinds));
  EXPECT_TRUE(Logged(std::string("DJ audio bridge kind=7") + kinds));
  // 2000 ms without a packet: the bridge reads as not running.
  Frame(2001);
  EXPECT_EQ(HelpTexts().back(), "DJ audio: bridge not running");
  EXPECT_TRUE(Logged(std::string("DJ audio bridge kind=0") + kinds));
}

TEST_F(DrawingFrameTest, DjModeOffWritesNoStatusAndLogsStateZeroOnce) {
  // An empty INI leaves DJ mode off: five 200 ms frames log state 0 once, write no status file and
  // show no help.
  Start("");
  for (int i = 0; i < 5; ++i) Frame(200);
  const auto lines = NewLogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), StateLine(0, 0)), 1);
  EXPECT_FALSE(std::filesystem::exists(folder_ + "QuorlatineDJClock.json"));
  EXPECT_TRUE(HelpTexts().empty());
}

// ---- hotkeys ----

struct HotkeyCase {
  const char* what;
  const char* layout;
  std::vector<int> keys;  // tapped in the same frame
  std::vector<std::pair<std::string, std::string>> ini;  // "Section/Key" -> text
  std::vector<std::string> log;                          // lines the frame adds, in order
};

TEST_F(DrawingFrameTest, HotkeysActAndWriteTheirSettings) {
  // The settings that an INI with only [Controls] gives: 135 BPM and an amplitude of 0.200. The
  // cases show tempo steps of 5 BPM and amplitude steps of 0.025, written to the INI with four
  // decimals.
  const char* defaults = "cars=1 other=1 people=0 plants=0 bpm=135 amplitude=0.200 easing=1";
  const HotkeyCase cases[] = {
      {"tempo up", "classic", {kPageUp},
       {{"Quorlatine/MusicUseBeatMap", "0.0000"}, {"Quorlatine/BPM", "140.0000"}},
       {Settings("manual tempo changed; beat map disabled", "cars=1 other=1 people=0 plants=0 bpm=140 amplitude=0.200 easing=1")}},
      {"tempo up wins over down", "classic", {kPageDown, kPageUp},
       {{"Quorlatine/BPM", "140.0000"}},
       {Settings("manual tempo changed; beat map disabled", "cars=1 other=1 people=0 plants=0 bpm=140 amplitude=0.200 easing=1")}},
      {"tempo down", "classic", {kPageDown},
       {{"Quorlatine/BPM", "130.0000"}},
       {Settings("manual tempo changed; beat map disabled", "cars=1 other=1 people=0 plants=0 bpm=130 amplitude=0.200 easing=1")}},
      {"amplitude up wins over down", "classic", {kEnd, kHome},
       {{"Quorlatine/Amplitude", "0.2250"}},
       {Settings("amplitude changed", "cars=1 other=1 people=0 plants=0 bpm=135 amplitude=0.225 easing=1")}},
      {"amplitude down", "classic", {kEnd},
       {{"Quorlatine/Amplitude", "0.1750"}},
       {Settings("amplitude changed", "cars=1 other=1 people=0 plants=0 bpm=135 amplitude=0.175 easing=1")}},
      {"beat mark without music", "classic", {kF9}, {{"Quorlatine/MusicFirstBeatMs", "<missing>"}},
       {Settings("beat mark: squash beat phase reset", defaults)}},
      {"switches in their order", "classic", {kF10, kF8, kF6, kF5, kF4, kF3},
       {{"Quorlatine/StreetObjects", "1.0000"}, {"Quorlatine/Buildings", "1.0000"},
        {"Quorlatine/Vegetation", "1.0000"}, {"Quorlatine/Enabled", "0.0000"},
        {"Quorlatine/OtherVehicles", "0.0000"}, {"Quorlatine/AllPeople", "1.0000"}},
       {"street objects on", "buildings on",
        Settings("vegetation toggle", "cars=1 other=1 people=0 plants=1 bpm=135 amplitude=0.200 easing=1"),
        Settings("bounce (cars and cutscenes) toggle", "cars=0 other=1 people=0 plants=1 bpm=135 amplitude=0.200 easing=1"),
        Settings("other transport toggle", "cars=0 other=0 people=0 plants=1 bpm=135 amplitude=0.200 easing=1"),
        Settings("all people toggle", "cars=0 other=0 people=1 plants=1 bpm=135 amplitude=0.200 easing=1")}},
      {"reload", "classic", {kF7}, {}, {Settings("config loaded", defaults)}},
      {"malibu F4 is the bounce switch", "malibu", {kF4},
       {{"Quorlatine/Enabled", "0.0000"}, {"Quorlatine/Buildings", "<missing>"}},
       {Settings("bounce (cars and cutscenes) toggle", "cars=0 other=1 people=0 plants=0 bpm=135 amplitude=0.200 easing=1")}},
      {"malibu F10 is the beat mark", "malibu", {kF10}, {{"Quorlatine/AllPeople", "<missing>"}},
       {Settings("beat mark: squash beat phase reset", defaults)}},
      {"malibu has no tempo or amplitude keys", "malibu", {kPageUp, kHome, kF6, kF9},
       {{"Quorlatine/BPM", "<missing>"}, {"Quorlatine/Amplitude", "<missing>"}}, {}},
  };
  // Each case starts a fresh process and folder, so no case sees the INI writes of another.
  for (const HotkeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    Start(std::string("[Controls]\r\nLayout=") + c.layout + "\r\n");
    Frame();  // the first reading of every key only starts its record
    // A second frame, so that keys tapped afterwards read as presses rather than as first
    // readings.
    Frame(20);
    const size_t before = NewLogLines().size();
    // All the case's keys are tapped before the same frame. Which one wins, and the order of the
    // log lines, come from the plug-in rather than from the order of the taps.
    for (int key : c.keys) platform::host::TapKey(key);
    Frame(20);
    // Each "Section/Key" path is split at its slash and read back from the INI file.
    for (const auto& [path, text] : c.ini) {
      const std::string section = path.substr(0, path.find('/'));
      const std::string key = path.substr(path.find('/') + 1);
      EXPECT_EQ(IniValue(section.c_str(), key.c_str()), text) << path;
    }
    const auto lines = NewLogLines();
    // Only the lines added by the frame with the taps are compared.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()), c.log);
  }
}

TEST_F(DrawingFrameTest, BeatMarkPutsThePhaseOnTheBeat) {
  Start("[Quorlatine]\r\nBPM=120\r\n[Controls]\r\nLayout=classic\r\n");
  Frame();
  Frame(20);
  Frame(20);
  // After two 20 ms steps the phase is 0.08, so the mark must visibly change it.
  ASSERT_NE(beat::Beat().BeatPhase, 0.5);
  TapAndFrame(kF9);
  // The mark puts the phase at 0.5, and the next 20 ms step adds 0.04.
  EXPECT_EQ(beat::Beat().BeatPhase, 0.5);
  Frame(20);
  EXPECT_NEAR(beat::Beat().BeatPhase, 0.54, 1e-9);
}

TEST_F(DrawingFrameTest, HeldKeyActsOnceAndTheFirstReadingIsNoPress) {
  Start("[Controls]\r\nLayout=classic\r\n");
  // Held before the first frame, so its first reading is not a press and the second frame writes
  // nothing.
  platform::host::SetKeyDown(kHome, true);  // held before the first frame
  Frame();
  Frame(20);
  EXPECT_EQ(IniValue("Quorlatine", "Amplitude"), "<missing>");
  platform::host::SetKeyDown(kHome, false);
  Frame(20);
  platform::host::SetKeyDown(kHome, true);
  for (int i = 0; i < 5; ++i) Frame(20);
  // Released, then pressed again and held for five frames: the amplitude goes from 0.200 up by one
  // step only.
  EXPECT_EQ(IniValue("Quorlatine", "Amplitude"), "0.2250");
}

TEST_F(DrawingFrameTest, HotkeysAreIgnoredInTheBackgroundAndWhilePaused) {
  struct Case {
    const char* what;
    bool inFront;
    bool paused;
    const char* line;
  } cases[] = {
      {"background", false, false, "hotkey ignored: game window not in front"},
      {"background and paused", false, true, "hotkey ignored: game window not in front"},
      {"paused", true, true, "hotkey ignored: game paused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start("[Controls]\r\nLayout=classic\r\n");
    Frame();
    platform::host::SetOwnWindowInFront(c.inFront);
    SetPaused(c.paused);
    const size_t before = NewLogLines().size();
    // Two keys in one blocked frame: one line.
    platform::host::TapKey(kF6);
    platform::host::SetKeyDown(kPageUp, true);
    Frame(20);
    auto lines = NewLogLines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
              std::vector<std::string>{c.line});
    // F6 is the bounce switch in the classic layout, and it stayed on.
    EXPECT_TRUE(beat::Beat().PluginBounceSettings.Enabled);
    // The key still held when the game returns does not act: its press went.
    platform::host::SetOwnWindowInFront(true);
    SetPaused(false);
    // Back in front and unpaused, two frames with PageUp still held write neither value and add no
    // log line.
    Frame(20);
    Frame(20);
    EXPECT_EQ(IniValue("Quorlatine", "Enabled"), "<missing>");
    EXPECT_EQ(IniValue("Quorlatine", "BPM"), "<missing>");
    EXPECT_EQ(NewLogLines().size(), before + 1);
    platform::host::ReleaseAllKeys();
  }
}

// ---- DJ mode and the beat keys ----

TEST_F(DjClockFrameTest, BeatMarkAlignsTheDjClockAndTempoKeysStayOff) {
  StartDj("OffsetMs=0\r\n");
  Frame();
  Frame(20);
  // Not live: the mark does nothing.
  TapAndFrame(kF9);
  EXPECT_EQ(IniValue("DJClock", "OffsetMs"), "0");
  // Live at phase 0.6, 120 BPM: the press is 0.1 of a beat (50 ms) late.
  Send(osctest::Bundle({osctest::Float("/bpm", 120), osctest::Float("/beat", 0.1f)}));
  const size_t helpBefore = HelpTexts().size();
  TapAndFrame(kF9);
  ASSERT_TRUE(beat::Beat().DjClockLive);
  // The DJ offset is written with three decimals.
  EXPECT_EQ(IniValue("DJClock", "OffsetMs"), "50.000");
  EXPECT_NEAR(beat::Beat().PluginBeatSettings.DjClockOffsetMs, 50.0, 1e-3);
  ASSERT_EQ(HelpTexts().size(), helpBefore + 2);  // "connected", then the alignment
  EXPECT_EQ(HelpTexts().back(), "DJ beat alignment saved");

  const size_t logBefore = NewLogLines().size();
  // In DJ mode the tempo keys leave the set tempo at its default of 135, write nothing and log
  // nothing.
  for (int key : {kPageUp, kPageDown}) TapAndFrame(key);
  EXPECT_EQ(IniValue("Quorlatine", "BPM"), "<missing>");
  EXPECT_EQ(IniValue("Quorlatine", "MusicUseBeatMap"), "<missing>");
  EXPECT_EQ(beat::Beat().PluginBounceSettings.BPM, 135.0);
  EXPECT_EQ(NewLogLines().size(), logBefore);
}

TEST_F(DjClockFrameTest, DjModeKeySwitchesTheBeatSourceBothWays) {
  StartDj();
  Frame();
  // F2 switches DJ mode off, writes Enabled=0 to the INI and tells the player so.
  TapAndFrame(kF2);
  EXPECT_FALSE(beat::Beat().DjMode);
  EXPECT_EQ(IniValue("DJClock", "Enabled"), "0");
  EXPECT_EQ(HelpTexts().back(), "DJ mode OFF: local music");
  // Outside DJ mode the set tempo runs again.
  const double phase = beat::Beat().BeatPhase;
  Frame(20);
  Frame(20);
  EXPECT_NE(beat::Beat().BeatPhase, phase);
  // Pressed again, it switches DJ mode back on and writes Enabled=1.
  TapAndFrame(kF2);
  EXPECT_TRUE(beat::Beat().DjMode);
  EXPECT_EQ(IniValue("DJClock", "Enabled"), "1");
  EXPECT_EQ(HelpTexts().back(), "DJ mode ON: waiting for rhythm");
}

// ---- the game's music ----

TEST_F(DrawingFrameTest, GameMusicIsMutedEveryFrameAndRestoredOnce) {
  for (Build build : {Build::En10, Build::Steam}) {
    SCOPED_TRACE(sim::BuildName(build));
    // The third argument writes that build's setter bytes at the setter's address and registers
    // the fake that records each call.
    Start("[Club]\r\nMuteGameMusic=1\r\n[Controls]\r\nLayout=classic\r\n", build, true);
    const uintptr_t audio = game::Resolve(game::Sym::GameAudioObject);
    const uintptr_t manager = game::Resolve(game::Sym::FrontEndMenuManager);
    // The menu's music level is 200, above the cap the restore applies.
    game_->Write(manager + beat::kMenuMusicVolumeOffset, {200});
    Frame();
    Frame(20);
    Frame(20);
    using Call = std::pair<uintptr_t, uint8_t>;
    // Each of the three frames mutes the music by calling the setter with the game's audio object
    // and volume 0.
    EXPECT_EQ(setterCalls_, (std::vector<Call>{{audio, 0}, {audio, 0}, {audio, 0}}));
    // The club no longer wants it: one call back to the menu's level, capped.
    beat::Beat().PluginBeatSettings.ClubMuteGameMusic = false;
    Frame(20);
    Frame(20);
    // Two frames without the mute add exactly one call.
    EXPECT_EQ(setterCalls_.size(), 4u);
    EXPECT_EQ(setterCalls_.back(), (Call{audio, 127}));
    const auto lines = NewLogLines();
    std::vector<std::string> mute;
    // The game's music only: not the settings line, nor the local track (absent here).
    for (const auto& l : lines)
      if (l.find("music") != std::string::npos && l.find("config") == std::string::npos &&
          l.rfind("music unavailable", 0) != 0)
        mute.push_back(l);
    EXPECT_EQ(mute, (std::vector<std::string>{"DJ game music volume function verified",
                                              "Club/DJ: GTA music muted; SFX unchanged",
                                              "GTA music restored to menu preference"}));
  }
}

TEST_F(DrawingFrameTest, DjModeMutesOnlyWithItsOwnSwitch) {
  // The DJ side mutes only when the clock is enabled and its own MuteGameMusic is not set to 0.
  struct Case {
    const char* ini;
    bool muted;
  } cases[] = {
      {"[DJClock]\r\nEnabled=1\r\n", true},
      {"[DJClock]\r\nEnabled=1\r\nMuteGameMusic=0\r\n", false},
      {"[DJClock]\r\nEnabled=0\r\nMuteGameMusic=1\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    setterCalls_.clear();
    Start(c.ini, Build::Steam, true);
    Frame();
    // One frame makes one mute call when muting applies, and none otherwise.
    EXPECT_EQ(setterCalls_.size(), c.muted ? 1u : 0u);
  }
}

TEST_F(DrawingFrameTest, ASetterWithOtherCodeIsNeverCalled) {
  // Steam's bytes on 1.0 EN: the object operand differs.
  Start("[Club]\r\nMuteGameMusic=1\r\n", Build::En10);
  const auto steamBytes = beat::MusicVolumeSetterBytes(false);
  // No fake is registered at this address, because the third argument of Start is false.
  game_->Write(game::En10(game::Sym::MusicVolumeSetter), steamBytes.data(), steamBytes.size());
  Frame();  // a call would reach no fake and fail the test
  Frame(20);
  EXPECT_TRUE(Logged("DJ music mute unavailable: audio signature mismatch"));
  EXPECT_FALSE(Logged("Club/DJ: GTA music muted; SFX unchanged"));
}

// ---- the help box ----

TEST_F(DrawingFrameTest, HelpBoxStaysQuietDuringAReplay) {
  Start("");
  // A replay flag of 1 keeps the help box quiet, and writing 0 lets it speak again.
  const uintptr_t replay = profiles::Verified().ActiveMenuBinding->replayMode;
  game_->Write(replay, {1});
  ui::ShowHelpMessageNow(L"first");
  EXPECT_TRUE(HelpTexts().empty());
  game_->Write(replay, {0});
  ui::ShowHelpMessageNow(L"second");
  // A null text adds no help call.
  ui::ShowHelpMessageNow(static_cast<const wchar_t*>(nullptr));
  ui::ShowHelpMessageNow(std::wstring(300, L'x').c_str());
  ASSERT_EQ(HelpTexts().size(), 2u);
  EXPECT_EQ(HelpTexts()[0], "second");
  // A text of 300 characters is cut to the help box's capacity.
  EXPECT_EQ(HelpTexts()[1], std::string(ui::kHelpMessageCapacity, 'x'));
  const auto lines = NewLogLines();
  // Exactly one "Help box: " line is logged for all of these calls.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("Help box: ", 0) == 0; }),
            1);
}

// ---- the music side ----

TEST_F(DrawingFrameTest, WithoutAPlayerTheMusicSideFallsBackToTheSetTempo) {
  const std::string folderIni =
      "[Quorlatine]\r\nBPM=120\r\nMusicSourceFile=source.mp3\r\nMusicBeatMapFile=beats.txt\r\n"
      "[Controls]\r\nLayout=classic\r\n";
  // The INI names a music source and a beat map, but this run has no player to import them.
  Start(folderIni);
  Frame();
  Frame(20);
  const auto lines = NewLogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       std::string("automatic music import unavailable; existing track profile retained")),
            1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       std::string("beat map invalid/missing; configured BPM and first beat used instead")),
            1);
  // The set tempo of 120 BPM drives the phase: one 20 ms step gives 0.04.
  EXPECT_NEAR(beat::Beat().BeatPhase, 0.04, 1e-9);
  // A reload asks for both again.
  TapAndFrame(kF7);
  Frame(20);
  const auto after = NewLogLines();
  // The F7 reload logs the beat-map line once more, which makes two.
  EXPECT_EQ(std::count(after.begin(), after.end(),
                       std::string("beat map invalid/missing; configured BPM and first beat used instead")),
            2);
}

}  // namespace
}  // namespace drawing_test
