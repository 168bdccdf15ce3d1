#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "beat/beat_clock.h"
#include "beat/bounce_curve.h"
#include "beat/state.h"

using namespace beat;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

BounceSettings WithEasing(int32_t easing, double amplitude = 0.2) {
  BounceSettings s;
  s.Easing = easing;
  s.Amplitude = amplitude;
  return s;
}

void ExpectPair(beat::BounceScales got, double h, double v) {
  EXPECT_FLOAT_EQ(got.horizontal, static_cast<float>(h));
  EXPECT_FLOAT_EQ(got.vertical, static_cast<float>(v));
}

// Restores the process-wide values a test changes.
struct GlobalsGuard {
  BounceSettings settings = beat::Beat().PluginBounceSettings;
  double phase = beat::Beat().BeatPhase;
  ~GlobalsGuard() {
    beat::Beat().PluginBounceSettings = settings;
    beat::Beat().BeatPhase = phase;
  }
};

}  // namespace

TEST(BounceSettings, DefaultsBeforeAnyConfiguration) {
  const BounceSettings s;
  EXPECT_EQ(s.BPM, 135.0);
  EXPECT_EQ(s.Amplitude, 0.20);
  EXPECT_EQ(s.Easing, 1);
  EXPECT_TRUE(s.Enabled);
  EXPECT_TRUE(s.OtherVehicles);
  EXPECT_FALSE(s.AllPeople || s.Vegetation || s.Buildings || s.StreetObjects);
  EXPECT_EQ(s.VegetationStrength, 0.275);
  EXPECT_EQ(s.VegetationMaxDisplacement, 1.0);
  EXPECT_EQ(s.BuildingStrength, 0.30);
  EXPECT_EQ(s.BuildingMaxDisplacement, 4.0);
  EXPECT_EQ(s.StreetStrength, 1.0);
}

TEST(BounceEase, KnownPointsAndEnds) {
  struct Case {
    double x, want;
  } cases[] = {
      {0.0, 0.0},
      {0.5, 0.765625},
      {1.0, 1.0},
      // Each bounce touches 1 where one arc hands over to the next.
      {1.0 / 2.75, 1.0},
      {2.0 / 2.75, 1.0},
      {2.5 / 2.75, 1.0},
      {1.5 / 2.75, 0.75},     // floors of the three smaller arcs
      {2.25 / 2.75, 0.9375},
      {2.625 / 2.75, 0.984375},
  };
  for (const auto& c : cases) EXPECT_NEAR(beat::BounceEase(c.x), c.want, 1e-12) << "x=" << c.x;
  // Continuity across each segment edge.
  for (double edge : {1.0 / 2.75, 2.0 / 2.75, 2.5 / 2.75})
    EXPECT_NEAR(beat::BounceEase(std::nextafter(edge, 0.0)), beat::BounceEase(edge), 1e-9) << edge;
}

TEST(ComputeBounceScales, BeatAndOffBeatForEveryEasing) {
  for (int32_t easing : {0, 1, 2, 3, 4, -1}) {
    const BounceSettings s = WithEasing(easing);
    for (double onBeat : {0.5, 1.5, -0.5}) ExpectPair(beat::ComputeBounceScales(onBeat, s), 1.2, 0.8);
    for (double offBeat : {0.0, 1.0, -1.0}) ExpectPair(beat::ComputeBounceScales(offBeat, s), 0.8, 1.2);
    // The fold is symmetric about the beat.
    for (double f : {0.1, 0.25, 0.4}) {
      const BounceScales a = ComputeBounceScales(f, s), b = ComputeBounceScales(1.0 - f, s);
      EXPECT_EQ(a.horizontal, b.horizontal) << "easing " << easing << " f " << f;
      EXPECT_EQ(a.vertical, b.vertical) << "easing " << easing << " f " << f;
    }
  }
}

TEST(ComputeBounceScales, EasingShapesAtQuarterBeat) {
  // Phase 0.125 folds to t = 0.25; s = 2e - 1 and the pair is (1 + A s, 1 - A s).
  struct Case {
    int32_t easing;
    double e;
  } cases[] = {
      {0, 0.25},                                                  // linear
      {7, 0.25},                                                  // unknown: linear
      {1, 0.5 * (1.0 - std::cos(3.14159265358979323846 * 0.25))},  // cosine
      {2, 2.0 * 0.25 * 0.25},                                     // quadratic in
      {3, 0.5 * (1.0 - 0.765625)},                                // bounce: 0.5(1 - BounceEase(0.5))
  };
  for (const auto& c : cases) {
    const double s = 2.0 * c.e - 1.0;
    ExpectPair(beat::ComputeBounceScales(0.125, WithEasing(c.easing)), 1.0 + 0.2 * s, 1.0 - 0.2 * s);
  }
  // Quadratic out half: t = 0.75 (phase 0.375) gives 1 - (0.5)^2 / 2.
  const double s = 2.0 * (1.0 - 0.125) - 1.0;
  ExpectPair(beat::ComputeBounceScales(0.375, WithEasing(2)), 1.0 + 0.2 * s, 1.0 - 0.2 * s);
}

TEST(ComputeBounceScales, BounceEasingContinuousAtMidFold) {
  const BounceSettings s = WithEasing(3);
  // t = 0.5 at phase 0.25; just below from the rising side.
  const BounceScales at = ComputeBounceScales(0.25, s);
  const BounceScales below = ComputeBounceScales(std::nextafter(0.25, 0.0), s);
  ExpectPair(at, 1.0, 1.0);
  EXPECT_NEAR(below.horizontal, 1.0f, 1e-6f);
  EXPECT_NEAR(below.vertical, 1.0f, 1e-6f);
}

TEST(ComputeBounceScales, DisabledNonFiniteAndAmplitudeLimits) {
  beat::BounceSettings off = WithEasing(1, 0.5);
  off.Enabled = false;
  for (double phase : {0.0, 0.5, kNaN}) {
    const BounceScales r = ComputeBounceScales(phase, off);
    EXPECT_EQ(r.horizontal, 1.0f);
    EXPECT_EQ(r.vertical, 1.0f);
  }

  struct Case {
    double phase, amplitude, h, v;
  } cases[] = {
      {kNaN, 0.2, 0.8, 1.2},   // phase NaN counts as 0
      {kInf, 0.2, 0.8, 1.2},
      {-kInf, 0.3, 0.7, 1.3},
      {0.5, kNaN, 1.2, 0.8},   // amplitude NaN or infinite: 0.2
      {0.5, kInf, 1.2, 0.8},
      {0.5, 1.5, 1.75, 0.25},  // capped at 0.75
      {0.5, -0.1, 1.0, 1.0},   // negative: none
      {0.5, 0.0, 1.0, 1.0},
      {-1e-300, 0.2, 0.8, 1.2},  // floor gives f = 1.0: the fold still lands off the beat
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "phase " << c.phase << " amplitude " << c.amplitude);
    ExpectPair(beat::ComputeBounceScales(c.phase, WithEasing(1, c.amplitude)), c.h, c.v);
  }
}

TEST(CurrentBounceAmount, IgnoresEnabledSwitchAndFollowsBeatPhase) {
  GlobalsGuard guard;
  beat::Beat().PluginBounceSettings = WithEasing(1, 0.3);
  beat::Beat().PluginBounceSettings.Enabled = false;
  beat::Beat().BeatPhase = 0.5;
  ExpectPair(beat::CurrentBounceAmount(), 1.3, 0.7);
  beat::Beat().BeatPhase = 0.0;
  ExpectPair(beat::CurrentBounceAmount(), 0.7, 1.3);
  EXPECT_FALSE(beat::Beat().PluginBounceSettings.Enabled);  // the forced copy leaves the settings alone
}

// The kept shape gives ComputeBounceScales's pair bit for bit, whatever the
// order of phases, easings and amplitudes asked (a NaN phase a key like any
// other), and a changed easing at the same phase is not answered from the
// kept shape.
TEST(BounceScalesNow, SameBitsAsComputeBounceScalesInAnyOrder) {
  const double phases[] = {0.3, 0.3, 0.5, kNaN, kNaN, -0.0, 0.0, 0.75, 1e9 + 0.25, kInf};
  const double amplitudes[] = {0.2, 0.05, 0.75, 1.5, kNaN, 0.0, -0.1};
  for (double phase : phases)
    for (int32_t easing = -1; easing <= 5; ++easing)
      for (double amplitude : amplitudes)
        for (bool enabled : {true, false}) {
          BounceSettings s = WithEasing(easing, amplitude);
          s.Enabled = enabled;
          const BounceScales want = ComputeBounceScales(phase, s);
          const BounceScales got = BounceScalesNow(phase, s);
          EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0)
              << "phase " << phase << " easing " << easing << " amplitude " << amplitude;
        }
}
