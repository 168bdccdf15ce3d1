/*
 * Checks the beat mark key's plans against a three-beat map and a 120 BPM DJ clock. Each plan
 * carries an action, whether the phase resets, a value and the settings lines it would write with
 * their formatted text. The tests also pin the nearest-beat choice, the DJ offset rounding and
 * limits, the amplitude and tempo steps, and fixed-point formatting against printf.
 */
#include "beat/beat_mark.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace beat;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Beats 500 ms apart, so 1750 ms sits exactly halfway between the second and third.
const std::vector<double> kMap = {1000.0, 1500.0, 2000.0};

// With beat 0 the clock reads phase 0.5 at refMs, so 50 ms later at 120 BPM (500 ms a beat) it
// reads 0.6.
DjClockTiming LiveClock(double bpm) {
  DjClockTiming s;
  s.bpm = bpm;
  s.beat = 0.0;
  s.refMs = 10'000;
  s.lastBeatMessageMs = s.beatChangedMs = 10'000;
  s.haveBeat = true;
  return s;
}

// Asserts the plan writes exactly one setting, returning before writes[0] is indexed if not.
void ExpectWrite(const BeatMarkPlan& plan, const char* section, const char* key, const char* text) {
  ASSERT_EQ(plan.writes.size(), 1u);
  EXPECT_EQ(plan.writes[0].section, section);
  EXPECT_EQ(plan.writes[0].key, key);
  EXPECT_EQ(plan.writes[0].text, text);
}

}  // namespace

TEST(NearestBeatTime, TiesGoToTheLaterBeat) {
  struct Case {
    double t, want;
  } cases[] = {
      {1740.0, 1500.0},  // 2000 - 1740 > 1740 - 1500
      {1750.0, 2000.0},  // tie
      {1760.0, 2000.0},
      {1500.0, 1500.0},  // on a beat
      {400.0, 1000.0},   // before all beats
      {9000.0, 2000.0},  // after all beats
      {kNaN, 0.0},
  };
  // A NaN time gives 0 rather than any beat, and outside the map the nearest end beat is taken.
  for (const auto& c : cases) EXPECT_EQ(beat::NearestBeatTime(kMap, c.t), c.want) << c.t;
}

TEST(PlanBeatMark, OutsideDjMode) {
  beat::BeatMarkInput in;
  in.playing = true;
  in.useBeatMap = true;
  in.beatMap = kMap;

  struct Case {
    double pos, sync;
    double want;
    const char* text;
  } cases[] = {
      {1740.0, 0.0, 240.0, "240.0000"},
      {1750.0, 0.0, -250.0, "-250.0000"},
      {1800.0, 60.0, 300.0, "300.0000"},   // t = 1740 picks 1500
      {1250.5, kNaN, 1250.5, "1250.5000"}, // bad offset: nearest beat counts as 0
  };
  // The marked offset is the track position minus the beat nearest to position minus sync, e.g.
  // 1800 - 1500 = 300, written with four decimals.
  for (const auto& c : cases) {
    in.posMs = c.pos;
    in.syncOffsetMs = c.sync;
    const BeatMarkPlan plan = PlanBeatMark(in);
    SCOPED_TRACE(c.pos);
    EXPECT_EQ(plan.action, BeatMarkAction::MarkSyncOffset);
    EXPECT_TRUE(plan.setPhase);
    EXPECT_EQ(plan.value, c.want);
    ExpectWrite(plan, "Quorlatine", "MusicSyncOffsetMs", c.text);
    EXPECT_EQ(plan.settingsReason, "beat mark: current track position marked as squash beat");
    EXPECT_TRUE(plan.helpText.empty());
  }

  // Without a usable map the press becomes the first beat.
  in.beatMap = std::span<const double>(kMap).first(1);
  // With a single beat the map is unusable, so the raw position becomes the first beat and its
  // text is rounded to four decimals.
  in.posMs = 12345.67891;
  beat::BeatMarkPlan plan = PlanBeatMark(in);
  EXPECT_EQ(plan.action, BeatMarkAction::MarkFirstBeat);
  EXPECT_EQ(plan.value, 12345.67891);
  ExpectWrite(plan, "Quorlatine", "MusicFirstBeatMs", "12345.6789");

  // No music: only the phase goes back onto the beat; nothing is written.
  in.playing = false;
  plan = beat::PlanBeatMark(in);
  EXPECT_EQ(plan.action, BeatMarkAction::PhaseReset);
  EXPECT_TRUE(plan.setPhase);
  EXPECT_TRUE(plan.writes.empty());
  EXPECT_EQ(plan.settingsReason, "beat mark: squash beat phase reset");
}

TEST(PlanBeatMark, DjAlignment) {
  beat::BeatMarkInput in;
  in.djMode = true;
  in.djLive = true;
  in.dj = LiveClock(120.0);
  // Phase 0.6 at the press (0.1 of a beat late at 120 BPM): +50 ms.
  in.nowMs = 10'050;
  // The offset starts at 0, so the saved offset is exactly the lateness: 0.1 beat times 500 ms.
  in.djOffsetMs = 0.0;
  beat::BeatMarkPlan plan = PlanBeatMark(in);
  EXPECT_EQ(plan.action, BeatMarkAction::DjAlignment);
  EXPECT_FALSE(plan.setPhase);
  EXPECT_NEAR(plan.value, 50.0, 1e-9);
  ExpectWrite(plan, "DJClock", "OffsetMs", "50.000");
  EXPECT_EQ(plan.helpText, "DJ beat alignment saved");
  EXPECT_TRUE(plan.settingsReason.empty());

  // After the alignment the same moment is on the beat.
  EXPECT_NEAR(beat::DjClockPhase(in.dj, in.nowMs, plan.value), 0.5, 1e-12);

  // Not live, or no tempo: the key does nothing.
  for (int variant = 0; variant < 2; ++variant) {
    // Each variant copies the live input and breaks one condition, so nothing else explains the
    // None action.
    beat::BeatMarkInput idle = in;
    if (variant == 0) idle.djLive = false;
    else idle.dj.bpm = 0.0;
    const BeatMarkPlan none = PlanBeatMark(idle);
    EXPECT_EQ(none.action, BeatMarkAction::None);
    EXPECT_FALSE(none.setPhase);
    EXPECT_TRUE(none.writes.empty());
    EXPECT_TRUE(none.helpText.empty());
  }
}

TEST(AlignDjOffset, NearestBeatAndLimits) {
  struct Case {
    double offset, phase, bpm, want;
  } cases[] = {
      {0.0, 0.6, 120.0, 50.0},       // late by 0.1 beat
      {0.0, 0.4, 120.0, -50.0},      // early by 0.1 beat
      {0.0, 0.95, 120.0, 225.0},     // p = 0.45 rounds to 0
      {0.0, 0.0, 120.0, 250.0},      // p = -0.5 rounds away from zero to -1: +0.5 beat
      {4990.0, 0.6, 120.0, 5000.0},  // clamped
      {-4990.0, 0.4, 120.0, -5000.0},
      {100.0, 0.5, 60.0, 100.0},     // already on the beat
  };
  // Expected values follow offset plus (phase - 0.5 minus its nearest whole beat) times 60000 /
  // bpm, clamped to ±5000 ms; e.g. phase 0.95 gives 0.45 × 500 = 225.
  for (const auto& c : cases)
    EXPECT_NEAR(beat::AlignDjOffset(c.offset, c.phase, c.bpm), c.want, 1e-9) << c.offset << " " << c.phase;
}

TEST(SettingSteps, AmplitudeAndTempo) {
  struct AmpCase {
    double from;
    int32_t dir;
    double to;
    const char* text;
  } amps[] = {
      {0.2, 1, 0.225, "0.2250"},  {0.2, -1, 0.175, "0.1750"}, {0.2, 0, 0.175, "0.1750"},
      {0.74, 1, 0.75, "0.7500"},  {0.01, -1, 0.0, "0.0000"},
  };
  // Amplitude moves by 0.025 per press, a direction of 0 stepping down, and stays within 0 and
  // 0.75 as the end cases show.
  for (const auto& c : amps) {
    const SettingStepPlan p = PlanAmplitudeStep(c.from, c.dir);
    EXPECT_TRUE(p.apply);
    EXPECT_NEAR(p.amplitude, c.to, 1e-12);
    ASSERT_EQ(p.writes.size(), 1u);
    EXPECT_EQ(p.writes[0].key, "Amplitude");
    EXPECT_EQ(p.writes[0].text, c.text);
    EXPECT_EQ(p.settingsReason, "amplitude changed");
  }

  struct TempoCase {
    double from;
    int32_t dir;
    double to;
    const char* text;
  } tempos[] = {
      {135.0, 1, 140.0, "140.0000"}, {135.0, -3, 130.0, "130.0000"},
      {298.0, 1, 300.0, "300.0000"}, {22.5, -1, 20.0, "20.0000"},
  };
  // Only the sign of the direction counts: -3 steps 5 BPM like -1, and results stay within 20 and
  // 300; the beat map switch is written before the tempo.
  for (const auto& c : tempos) {
    const SettingStepPlan p = PlanManualTempoStep(false, c.from, c.dir);
    EXPECT_TRUE(p.apply);
    EXPECT_TRUE(p.clearUseBeatMap);
    EXPECT_EQ(p.bpm, c.to);
    ASSERT_EQ(p.writes.size(), 2u);
    EXPECT_EQ(p.writes[0].key, "MusicUseBeatMap");
    EXPECT_EQ(p.writes[0].text, "0.0000");
    EXPECT_EQ(p.writes[1].key, "BPM");
    EXPECT_EQ(p.writes[1].text, c.text);
    EXPECT_EQ(p.settingsReason, "manual tempo changed; beat map disabled");
  }

  const SettingStepPlan dj = PlanManualTempoStep(true, 135.0, 1);
  EXPECT_FALSE(dj.apply);
  EXPECT_FALSE(dj.clearUseBeatMap);
  EXPECT_TRUE(dj.writes.empty());
  EXPECT_TRUE(dj.settingsReason.empty());
}

TEST(FormatFixed, MatchesPrintf) {
  // Values include negative zero, fourth-decimal midpoints and a large magnitude, each compared
  // with printf's text at 3 and 4 decimals.
  for (double v : {0.0, -0.0, 1.23456, -250.0, 0.00005, 0.00015, 1e15, 12345.67891, -4999.9996}) {
    for (int decimals : {3, 4}) {
      char want[64];
      std::snprintf(want, sizeof want, "%.*f", decimals, v);
      EXPECT_EQ(beat::FormatFixed(v, decimals), want) << v;
    }
  }
}
