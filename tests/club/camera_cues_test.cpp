// The camera cue schedule: arming two bars ahead, re-arming on a step back
// or a jump, the shots and lengths of the generator, cues only on bar starts,
// disarming, and where a cue goes.
#include "club/camera_cues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "club/state.h"
#include "core/state.h"
#include "net/bridge_session.h"
#include "net/session_channel.h"
#include "net/session_record.h"
#include "platform/files.h"
#include "platform/host/host_platform.h"
#include "tests/support/plugin_state.h"

namespace {

using club::CameraCue;
using club::CameraCueSchedule;
using club::StepCameraCues;

TEST(CameraCues, FirstCueTwoBarsAfterArming) {
  CameraCueSchedule s;
  EXPECT_FALSE(StepCameraCues(s, true, 0.0, true, 7));
  EXPECT_EQ(s.nextCueBeat, 8.0);
  for (double beat = 0.5; beat < 8.0; beat += 0.5) EXPECT_FALSE(StepCameraCues(s, true, beat, true, 7)) << beat;
  const std::optional<CameraCue> cue = StepCameraCues(s, true, 8.0, true, 7);
  ASSERT_TRUE(cue);
  EXPECT_EQ(cue->beat, 8.0);
  EXPECT_EQ(s.nextCueBeat, 8.0 + 4.0 * cue->bars);
  // Armed in the middle of a bar: the bar after the next.
  CameraCueSchedule t;
  StepCameraCues(t, true, 13.7, true, 7);
  EXPECT_EQ(t.nextCueBeat, 20.0);
}

TEST(CameraCues, StepBackAndJumpRearm) {
  struct Case {
    std::vector<double> beats;
    double next;
  };
  const Case cases[] = {
      {{30.0, 30.5, 29.9}, 36.0},  // back by 0.6: armed again from 29.9
      {{30.0, 29.9}, 36.0},        // back by 0.1: kept
      {{30.0, 32.0}, 36.0},        // forward 2.0: kept
      {{30.0, 32.1}, 40.0},        // forward 2.1: armed again
  };
  for (const Case& c : cases) {
    CameraCueSchedule s;
    for (double beat : c.beats) StepCameraCues(s, true, beat, true, 1);
    EXPECT_EQ(s.nextCueBeat, c.next) << c.beats.size() << " " << c.beats.back();
  }
  // The re-arm is visible: 30.0 ... 35.9 (armed 36) -> a step back of 0.6 arms 40.
  CameraCueSchedule s;
  for (double beat : {30.0, 31.5, 33.0, 34.5, 35.9}) StepCameraCues(s, true, beat, true, 1);
  EXPECT_EQ(s.nextCueBeat, 36.0);
  StepCameraCues(s, true, 35.3, true, 1);
  EXPECT_EQ(s.nextCueBeat, 40.0);
}

TEST(CameraCues, UnusableBeatsDisarm) {
  const double bad[] = {-0.1, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  for (double beat : bad) {
    CameraCueSchedule s;
    StepCameraCues(s, true, 4.0, true, 1);
    ASSERT_EQ(s.nextCueBeat, 12.0);
    EXPECT_FALSE(StepCameraCues(s, true, beat, true, 1));
    EXPECT_EQ(s.nextCueBeat, -1.0) << beat;
  }
  CameraCueSchedule s;
  StepCameraCues(s, true, 4.0, true, 1);
  EXPECT_FALSE(StepCameraCues(s, true, 12.0, false, 1));
  EXPECT_EQ(s.nextCueBeat, -1.0);
  StepCameraCues(s, true, 4.0, true, 1);
  EXPECT_FALSE(StepCameraCues(s, false, 12.0, true, 1));
  EXPECT_EQ(s.nextCueBeat, -1.0);
}

// A steady beat ramp: cues only on bar starts, at their length apart, never
// the same shot twice, both lengths, every shot; as the generator says.
TEST(CameraCues, RampOfCues) {
  CameraCueSchedule s;
  std::vector<CameraCue> cues;
  for (int i = 0; i <= 4000 * 8; ++i) {
    const double beat = i / 8.0;
    if (const std::optional<CameraCue> cue = StepCameraCues(s, true, beat, true, 12345)) cues.push_back(*cue);
  }
  ASSERT_GT(cues.size(), 300u);
  EXPECT_EQ(cues.front().beat, 8.0);
  bool shots[7] = {};
  bool lengths[5] = {};
  uint32_t state = 12345;
  for (size_t i = 0; i < cues.size(); ++i) {
    EXPECT_EQ(std::fmod(cues[i].beat, 4.0), 0.0) << cues[i].beat;
    if (i > 0) {
      EXPECT_NE(cues[i].shot, cues[i - 1].shot);
      EXPECT_EQ(cues[i].beat - cues[i - 1].beat, 4.0 * cues[i - 1].bars);
    }
    state = state * 1664525u + 1013904223u;
    uint32_t shot = state % 6 + 1;
    if (i > 0 && shot == cues[i - 1].shot) shot = shot % 6 + 1;
    state = state * 1664525u + 1013904223u;
    EXPECT_EQ(cues[i].shot, shot);
    EXPECT_EQ(cues[i].bars, (state & 0x100) ? 4u : 2u);
    shots[cues[i].shot] = true;
    lengths[cues[i].bars] = true;
  }
  for (int shot = 1; shot <= 6; ++shot) EXPECT_TRUE(shots[shot]) << shot;
  EXPECT_TRUE(lengths[2] && lengths[4]);
}

TEST(CameraCues, CueGoesToTheSessionOrItsFile) {
  const std::string folder = testing_support::FreshFolder();
  core::Core().PluginFolder = platform::WideFromUtf8(folder);
  platform::host::SetTickMs(90000);
  EXPECT_EQ(club::FormatCameraCue(90000, {3, 4, 1234.5678}), "90000 3 4 1234.57");

  club::Club().control.cameraCues = 1;
  for (double beat = 0.0; beat <= 8.0; beat += 0.5) club::ScheduleCameraCue(beat, true);
  const std::string line = testing_support::ReadText(folder + "QuorlatineClubCameraEvent.txt");
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.rfind("90000 ", 0), 0u) << line;
  EXPECT_EQ(line.substr(line.size() - 3), " 8\n") << line;

  net::BridgeSession& session = net::GetBridgeSession();
  session.enabled = true;
  session.state = net::kSessionUp;
  for (double beat = 40.0; beat <= 48.0; beat += 0.5) club::ScheduleCameraCue(beat, true);  // a jump: armed for 48
  ASSERT_EQ(session.channel.unacked.size(), 1u);
  EXPECT_EQ(session.channel.unacked.begin()->second.tag, net::kTagClubCameraEvent);
  EXPECT_EQ(session.channel.unacked.begin()->second.text.rfind("90000 ", 0), 0u);
  EXPECT_EQ(testing_support::ReadText(folder + "QuorlatineClubCameraEvent.txt"), line);

  // Switched off through control: disarmed.
  club::DisarmCameraCues();
  EXPECT_EQ(club::Club().cameraCue.nextCueBeat, -1.0);
}

}  // namespace
