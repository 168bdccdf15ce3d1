#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "beat/beat_clock.h"
#include "beat/bounce_curve.h"
#include "beat/state.h"
#include "platform/host/host_platform.h"

using namespace beat;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

DjClockTiming LiveClock() {
  DjClockTiming s;
  s.bpm = 120.0;
  s.beat = 0.25;
  s.refMs = 1000;
  s.lastBeatMessageMs = 1000;
  s.beatChangedMs = 1000;
  s.haveBeat = true;
  s.playing = true;
  return s;
}

const std::vector<double> kMap = {1000.0, 1500.0, 2000.0};

}  // namespace

TEST(NowMs, ConversionAndHostClock) {
  struct Case {
    uint64_t counter, frequency, want;
  } cases[] = {
      {10'000'000'000ull, 10'000'000ull, 1'000'000ull},
      {19'999, 10'000'000, 1},                 // truncated, not rounded
      {3'579'545ull * 7, 3'579'545ull, 7000},  // a classic counter rate
      {123, 0, 0},                             // no frequency: no time
  };
  for (const auto& c : cases) EXPECT_EQ(beat::PerformanceCounterToMs(c.counter, c.frequency), c.want) << c.counter;

  const uint64_t before = beat::NowMs();
  platform::host::AdvanceTickMs(1234);
  EXPECT_EQ(beat::NowMs() - before, 1234u);
  platform::host::AdvanceTickUs(400);
  EXPECT_EQ(beat::NowMs() - before, 1234u);
  platform::host::AdvanceTickUs(600);
  EXPECT_EQ(beat::NowMs() - before, 1235u);
}

TEST(DjClockPhase, Formula) {
  struct Case {
    double bpm, beat;
    uint64_t now;
    double offset, want;
  } cases[] = {
      {0.0, 0.0, 5000, 0.0, 0.5},      // no tempo yet: the beat value alone
      {0.0, 0.3, 5000, 900.0, 0.8},
      {120.0, 0.25, 1000, 0.0, 0.75},  // at the reference time
      {120.0, 0.25, 1500, 0.0, 0.75},  // one beat later: same phase
      {120.0, 0.25, 1250, 0.0, 0.25},  // half a beat later
      {120.0, 0.25, 1500, 100.0, 0.55},
      {120.0, 0.25, 750, 0.0, 0.25},   // before the reference time: no unsigned wrap
      {120.0, 0.0, 1000, 0.0, 0.5},    // beat value 0 is on the beat
  };
  for (const auto& c : cases) {
    beat::DjClockTiming s = LiveClock();
    s.bpm = c.bpm;
    s.beat = c.beat;
    const double got = beat::DjClockPhase(s, c.now, c.offset);
    EXPECT_NEAR(got, c.want, 1e-12) << "bpm " << c.bpm << " now " << c.now << " offset " << c.offset;
    EXPECT_GE(got, 0.0);
    EXPECT_LT(got, 1.0);
  }
}

TEST(IsDjClockLive, Rule) {
  struct Case {
    const char* what;
    bool djMode;
    void (*change)(DjClockTiming&);
    uint64_t now;
    uint32_t timeout;
    bool want;
  } cases[] = {
      {"fresh beat", true, [](DjClockTiming&) {}, 1000, 5000, true},
      {"beat unchanged 350 ms", true, [](DjClockTiming&) {}, 1350, 5000, true},
      {"beat unchanged 351 ms", true, [](DjClockTiming&) {}, 1351, 5000, false},
      {"beat unchanged 400 ms though messages keep coming", true,
       [](DjClockTiming& s) { s.lastBeatMessageMs = 1390; }, 1400, 5000, false},
      {"short timeout bounds the change too", true, [](DjClockTiming&) {}, 1201, 200, false},
      {"short timeout, within it", true, [](DjClockTiming&) {}, 1200, 200, true},
      {"last message beyond the timeout", true,
       [](DjClockTiming& s) { s.beatChangedMs = 1300; }, 1301, 300, false},
      {"DJ mode off", false, [](DjClockTiming&) {}, 1000, 5000, false},
      {"no beat seen", true, [](DjClockTiming& s) { s.haveBeat = false; }, 1000, 5000, false},
      {"deck stopped", true, [](DjClockTiming& s) { s.playing = false; }, 1000, 5000, false},
      {"last message in the future", true, [](DjClockTiming& s) { s.lastBeatMessageMs = 1001; }, 1000,
       5000, false},
      {"change in the future", true, [](DjClockTiming& s) { s.beatChangedMs = 1001; }, 1000, 5000, false},
      {"stamps near the top of the range", true,
       [](DjClockTiming& s) { s.lastBeatMessageMs = s.beatChangedMs = UINT64_MAX - 10; }, UINT64_MAX, 5000,
       true},
  };
  for (const auto& c : cases) {
    beat::DjClockTiming s = LiveClock();
    c.change(s);
    EXPECT_EQ(beat::IsDjClockLive(c.djMode, s, c.now, c.timeout), c.want) << c.what;
  }
}

TEST(FrameStep, FirstFrameZeroThenTickDifference) {
  beat::FrameStep step;
  EXPECT_EQ(beat::TakeFrameStep(step, 50'000), 0.0);
  EXPECT_DOUBLE_EQ(beat::TakeFrameStep(step, 50'033), 0.033);
  EXPECT_DOUBLE_EQ(beat::TakeFrameStep(step, 50'333), 0.3);
  EXPECT_EQ(beat::TakeFrameStep(step, 50'333), 0.0);
  // A tick that went back gives a step far beyond any frame: skipped.
  EXPECT_GT(beat::TakeFrameStep(step, 50'000), 0.25);
  EXPECT_DOUBLE_EQ(beat::TakeFrameStep(step, 50'010), 0.01);
}

TEST(FreeRunningClock, StepRules) {
  beat::BounceSettings on;
  on.BPM = 120.0;
  beat::BounceSettings noClass = on;
  noClass.Enabled = noClass.OtherVehicles = false;
  beat::BounceSettings onlyStreet = noClass;
  onlyStreet.StreetObjects = true;
  beat::BounceSettings fast = on;
  fast.BPM = 500.0;
  beat::BounceSettings badTempo = on;
  badTempo.BPM = kNaN;

  struct Case {
    const char* what;
    double phase;
    bool djMode, playing;
    const BounceSettings* settings;
    double dt, want;
  } cases[] = {
      {"60 fps at 120 BPM", 0.2, false, false, &on, 1.0 / 60.0, 0.2 + 1.0 / 30.0},
      {"wraps round the beat", 0.99, false, false, &on, 0.01, 0.01},
      {"0.25 s still counts", 0.0, false, false, &on, 0.25, 0.5},
      {"0.3 s frame skipped", 0.4, false, false, &on, 0.3, 0.4},
      {"one class is enough", 0.1, false, false, &onlyStreet, 0.1, 0.3},
      {"no class bounces", 0.4, false, false, &noClass, 0.1, 0.4},
      {"DJ mode holds it", 0.4, true, false, &on, 0.1, 0.4},
      {"music drives it instead", 0.4, false, true, &on, 0.1, 0.4},
      {"tempo clamped to 300", 0.0, false, false, &fast, 0.1, 0.5},
      {"non-finite tempo keeps the phase", 0.4, false, false, &badTempo, 0.1, 0.4},
      {"non-finite phase restarts at 0", kNaN, false, false, &on, 0.1, 0.2},
      {"NaN step is not a short step", 0.4, false, false, &on, kNaN, 0.4},
      {"negative step keeps the phase", 0.4, false, false, &on, -0.1, 0.4},
  };
  for (const auto& c : cases) {
    double phase = c.phase;
    beat::StepFreeRunningClock(phase, c.djMode, c.playing, *c.settings, c.dt);
    EXPECT_NEAR(phase, c.want, 1e-12) << c.what;
  }
  EXPECT_EQ(beat::AdvanceFreeRunningPhase(kInf, kInf, 120.0), 0.0);
}

TEST(MusicPhase, TempoArithmetic) {
  // 120 BPM: a beat every 500 ms from the first beat at 3000 ms.
  EXPECT_EQ(beat::MusicTempoPhase(3000.0, 3000.0, 120.0), 0.5);
  EXPECT_EQ(beat::MusicTempoPhase(3250.0, 3000.0, 120.0), 0.0);
  EXPECT_EQ(beat::MusicTempoPhase(2750.0, 3000.0, 120.0), 0.0);  // before the first beat: no negative phase
  EXPECT_NEAR(beat::MusicTempoPhase(3100.0, 3000.0, 120.0), 0.7, 1e-12);
  EXPECT_NEAR(beat::MusicTempoPhase(3100.0, 3000.0, 10.0), 0.5 + 100.0 * 20.0 / 60000.0, 1e-12);  // clamped to 20
  for (double bad : {kNaN, kInf, -kInf}) {
    EXPECT_EQ(beat::MusicTempoPhase(bad, 3000.0, 120.0), 0.5);
    EXPECT_EQ(beat::MusicTempoPhase(3000.0, bad, 120.0), 0.5);
    EXPECT_EQ(beat::MusicTempoPhase(3000.0, 3000.0, bad), 0.5);
  }
  // The beat count is unclamped and includes the sync offset.
  EXPECT_DOUBLE_EQ(beat::MusicBeatCount(3000.0, 40.0, 3000.0, 120.0), -40.0 * 120.0 / 60000.0);
  EXPECT_DOUBLE_EQ(beat::MusicBeatCount(3500.0, 0.0, 3000.0, 10.0), 500.0 * 10.0 / 60000.0);
}

TEST(MusicPhase, BeatMap) {
  struct Case {
    double pos, sync, phase, position;
  } cases[] = {
      {1250.0, 0.0, 0.0, 0.5},
      {1000.0, 0.0, 0.5, 0.0},
      {1500.0, 0.0, 0.5, 1.0},   // exactly on an inner beat: the interval after it
      {1750.0, 0.0, 0.0, 1.5},
      {2000.0, 0.0, 0.5, 2.0},   // the last beat: the last interval, x = 1
      {500.0, 0.0, 0.5, -1.0},   // before the map: first interval extended
      {2500.0, 0.0, 0.5, 3.0},   // after the map: last interval extended, x = 2
      {1350.0, 100.0, 0.0, 0.5}, // the sync offset moves the track time back
      {875.0, 0.0, 0.25, -0.25},
  };
  for (const auto& c : cases) {
    const BeatMapPoint p = MusicBeatMapPhase(c.pos, c.sync, kMap);
    EXPECT_TRUE(p.finite);
    EXPECT_NEAR(p.phase, c.phase, 1e-12) << c.pos;
    EXPECT_NEAR(p.position, c.position, 1e-12) << c.pos;
  }
  for (double bad : {kNaN, kInf}) {
    EXPECT_EQ(beat::MusicBeatMapPhase(bad, 0.0, kMap).phase, 0.5);
    EXPECT_FALSE(beat::MusicBeatMapPhase(1250.0, bad, kMap).finite);
  }
  EXPECT_FALSE(beat::IsBeatMapUsable(true, std::span<const double>(kMap).first(1)));
  EXPECT_FALSE(beat::IsBeatMapUsable(false, kMap));
  EXPECT_TRUE(beat::IsBeatMapUsable(true, kMap));
}

TEST(BeatCountTracker, FollowsPhaseTheShortWay) {
  struct Case {
    double from, to, delta;
  } cases[] = {
      {0.4, 0.6, 0.2},
      {0.9, 0.1, 0.2},    // across the wrap of the phase
      {0.6, 0.4, -0.2},   // backwards
      {0.1, 0.9, -0.2},
      {0.3, 0.3, 0.0},
  };
  for (const auto& c : cases) {
    beat::BeatCountTracker tracker;
    double count = 10.0;
    beat::TrackBeatCount(tracker, count, c.from);
    EXPECT_EQ(count, 10.0) << "the first frame only sets the reference";
    TrackBeatCount(tracker, count, c.to);
    EXPECT_NEAR(count, 10.0 + c.delta, 1e-12) << c.from << " -> " << c.to;
  }
}

TEST(UpdateBeatSource, ChoosesSourceAndCameraBeat) {
  beat::BeatSourceInput music;
  music.playing = true;
  music.posMs = 3000.0;
  music.firstBeatMs = 3000.0;
  music.syncOffsetMs = 60.0;
  music.bpm = 120.0;

  {  // Music at its first beat: phase on the beat, count from the track.
    double phase = 0.1, count = 99.0;
    beat::BeatCountTracker tracker{0.3, true};
    const CameraCueBeat cue = UpdateBeatSource(phase, count, tracker, music);
    EXPECT_EQ(phase, 0.5);
    EXPECT_DOUBLE_EQ(count, -60.0 * 120.0 / 60000.0);
    EXPECT_FALSE(tracker.valid);
    EXPECT_TRUE(cue.valid);
    EXPECT_EQ(cue.position, count);
    // Half a beat later the phase is 0: the bounce is at its tallest.
    beat::BeatSourceInput later = music;
    later.posMs += 250.0;
    beat::UpdateBeatSource(phase, count, tracker, later);
    EXPECT_EQ(phase, 0.0);
    const BounceScales tallest = ComputeBounceScales(phase, BounceSettings{});
    EXPECT_LT(tallest.horizontal, 1.0f);
    EXPECT_GT(tallest.vertical, 1.0f);
  }
  {  // Music with a usable map: the map's phase and position win.
    beat::BeatSourceInput in = music;
    in.useBeatMap = true;
    in.beatMap = kMap;
    in.syncOffsetMs = 0.0;
    in.posMs = 1750.0;
    double phase = 0.3, count = 0.0;
    beat::BeatCountTracker tracker;
    const CameraCueBeat cue = UpdateBeatSource(phase, count, tracker, in);
    EXPECT_EQ(phase, 0.0);
    EXPECT_EQ(cue.position, 1.5);
    EXPECT_TRUE(cue.valid);
    // A map of one beat is not usable: the tempo path runs.
    in.beatMap = std::span<const double>(kMap).first(1);
    in.firstBeatMs = 1750.0;
    beat::UpdateBeatSource(phase, count, tracker, in);
    EXPECT_EQ(phase, 0.5);
  }
  {  // DJ clock live: its phase, the count follows by tracking.
    beat::BeatSourceInput in;
    in.djMode = true;
    in.djLive = true;
    in.dj = LiveClock();
    in.nowMs = 1250;
    double phase = 0.1, count = 4.0;
    beat::BeatCountTracker tracker{0.6, true};  // d of phase 0.1 is 0.6
    const CameraCueBeat cue = UpdateBeatSource(phase, count, tracker, in);
    EXPECT_NEAR(phase, 0.25, 1e-12);
    EXPECT_NEAR(count, 4.15, 1e-12);
    EXPECT_TRUE(cue.valid);
    EXPECT_EQ(cue.position, count);
    // Not live: the phase stands still and the cue is not valid.
    in.djLive = false;
    in.nowMs = 1400;
    const CameraCueBeat held = UpdateBeatSource(phase, count, tracker, in);
    EXPECT_NEAR(phase, 0.25, 1e-12);
    EXPECT_NEAR(count, 4.15, 1e-12);
    EXPECT_FALSE(held.valid);
  }
  {  // Neither: left for the free-running clock.
    beat::BeatSourceInput in;
    double phase = 0.7, count = 2.0;
    beat::BeatCountTracker tracker;
    EXPECT_FALSE(beat::UpdateBeatSource(phase, count, tracker, in).valid);
    EXPECT_EQ(phase, 0.7);
    EXPECT_EQ(count, 2.0);
    EXPECT_TRUE(tracker.valid);
  }
}

// A minute of drawn frames at 30 a second with a set tempo of 128 BPM, run in
// the frame handler's order: frame step, beat source and count, then the
// free-running clock of the hotkey step.
TEST(BeatClockMinute, SetTempoCountsBeats) {
  beat::BounceSettings settings;
  settings.BPM = 128.0;
  beat::FrameStep step;
  beat::BeatCountTracker tracker;
  double phase = 0.0, count = 0.0;
  uint64_t tick = 7'000'000;
  int crossings = 0;
  constexpr int kFrames = 30 * 60;
  for (int frame = 0; frame <= kFrames; ++frame) {
    // Integer tick steps of 33 or 34 ms that land on 1000 ms every 30 frames.
    const uint64_t now = 7'000'000 + (static_cast<uint64_t>(frame) * 1000) / 30;
    ASSERT_GE(now, tick);
    tick = now;
    const double dt = beat::TakeFrameStep(step, tick);
    beat::BeatSourceInput in;
    in.bpm = settings.BPM;
    beat::UpdateBeatSource(phase, count, tracker, in);
    const double before = phase;
    beat::StepFreeRunningClock(phase, false, false, settings, dt);
    if (before < 0.5 && phase >= 0.5) ++crossings;
  }
  // The count follows the phase one frame later; a frame lasts up to 34 ms
  // of the millisecond tick.
  const double oneFrame = 34.0 * 128.0 / 60000.0;
  EXPECT_NEAR(count, 128.0, oneFrame + 1e-9);
  EXPECT_LE(count, 128.0 + 1e-9);
  EXPECT_EQ(crossings, 128);
}

TEST(BeatClockTexts, ExactLines) {
  EXPECT_EQ(beat::BeatMapLoadedLine(412), "loaded beat map: 412 beats");
  EXPECT_EQ(beat::MusicUnavailableLine(263),
            "music unavailable MCI error=263; visual fallback active; set MusicFile and reload (F7, or F11 menu "
            "in VC:MP)");
  EXPECT_EQ(beat::HotkeyIgnoredLine(true), "hotkey ignored: game paused");
  EXPECT_EQ(beat::HotkeyIgnoredLine(false), "hotkey ignored: game window not in front");
}
