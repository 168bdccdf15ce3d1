/*
 * Tests the watchdog in two layers. The pure decisions, WatchdogFrameSeen and
 * WatchdogSilentSecond, are driven by a Script one simulated second at a time. The shell,
 * StartWatchdog and WatchdogTick, reads the host's window, the frame counter and the menu byte,
 * and writes to the diagnostic log. Script lines are compared without their tick. The shell
 * fixture fixes the host tick at 7000, so each shell line begins "7000 ".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/crash_diagnostics.h"
#include "core/stage.h"
#include "core/watchdog.h"
#include "platform/host/host_diagnostics.h"
#include "platform/host/host_platform.h"
#include "platform/threads.h"
#include "profiles/executable_profiles.h"
#include "profiles/verified_build.h"
#include "sim/synthetic_game.h"
#include "tests/support/plugin_state.h"

using namespace core;
using namespace profiles;
using namespace sim;

using namespace testing_support;

namespace {

// What one second of the game looks like to the watchdog.
struct Second {
  bool frame = false;  // a frame was drawn during this second
  bool minimized = false;
  bool background = false;
  bool menu = false;
  // When false, minimized and background are ignored: the table expects a minimized second with no
  // known window to give a plain stall with window=unknown.
  bool windowKnown = true;
};

// Runs the watchdog's decisions over a script, one entry per second, from a
// state at frame 0; the tick is 1000 * the second's number. Lines come back
// without their tick.
struct Script {
  WatchdogState state;
  uint32_t frame = 0;
  uint64_t second = 0;
  std::vector<std::string> lines;

  // The second is counted before anything else, so the first step reports tick 1000. The silence
  // path runs only when WatchdogFrameSeen returns false, and it always names the stage "ped
  // render".
  void Step(const Second& s) {
    ++second;
    if (s.frame) ++frame;
    core::WatchdogLines out;
    if (!WatchdogFrameSeen(state, frame, second * 1000, out)) {
      core::WatchdogSilence in;
      in.tick = second * 1000;
      in.frame = frame;
      in.stage = "ped render";
      in.windowKnown = s.windowKnown;
      in.windowMinimized = s.minimized;
      in.windowBackground = s.background;
      in.menuActive = s.menu;
      core::WatchdogSilentSecond(state, in, out);
    }
    // One second can yield several lines, for example a stall report followed by the cap line, so
    // every entry up to out.count is kept.
    for (int i = 0; i < out.count; ++i) lines.push_back(AfterTick(std::string(out.text[i], out.length[i])));
  }
  void Repeat(int n, const Second& s) {
    for (int i = 0; i < n; ++i) Step(s);
  }
};

const Second kFrame{.frame = true};
// Every field at its default: no frame, a known window in the foreground and no menu, which the
// watchdog treats as a stall.
const Second kStall{};
const Second kMinimized{.minimized = true};
const Second kBackground{.background = true};
const Second kMenu{.menu = true};

// frame=0 holds because each scripted report comes before any frame is drawn.
std::string Paused(const char* what, int s) {
  return std::string("WATCHDOG: paused (") + what + ") for about " + std::to_string(s) +
         " s; no frame drawn; last plugin stage=ped render; frame=0\n";
}
std::string Stall(int s, const char* window = "foreground") {
  return "WATCHDOG: no frame drawn for about " + std::to_string(s) + " s; last plugin stage=ped render; frame=0; window=" +
         window + "\n";
}

// A pause is reported first after 3 s and then every 60 s (60, 120, 180); the frame at second 201
// closes it with the total of 200 s.
TEST(WatchdogDecisions, MinimizedFor200Seconds) {
  Script run;
  run.Repeat(200, kMinimized);
  run.Step(kFrame);
  EXPECT_EQ(run.lines, (std::vector<std::string>{
                           Paused("window minimized", 3),
                           Paused("window minimized", 60),
                           Paused("window minimized", 120),
                           Paused("window minimized", 180),
                           "WATCHDOG: paused (window minimized/background) ended; frames resumed after about 200 s\n",
                       }));
}

// Stall reports come at 3 s and then every 10 s. A pause whose kind changes reports at once with
// the whole silence so far (6 s). After a change between stall and pause, a stall waits for 3
// seconds of its own but reports the whole silence: 10 minimized plus 3 stalled gives 13, and 4 +
// 4 + 3 gives 11.
TEST(WatchdogDecisions, ScenarioTable) {
  struct Phase {
    int seconds;
    Second kind;
  };
  struct Case {
    const char* name;
    std::vector<Phase> script;
    std::vector<std::string> expected;
  } cases[] = {
      {"short stall: nothing", {{2, kStall}, {1, kFrame}}, {}},
      {"stall of 3 s", {{3, kStall}, {1, kFrame}}, {Stall(3), "WATCHDOG: frames resumed after about 3 s\n"}},
      {"stall of 35 s",
       {{35, kStall}, {1, kFrame}},
       {Stall(3), Stall(10), Stall(20), Stall(30), "WATCHDOG: frames resumed after about 35 s\n"}},
      {"stall without a known window", {{3, Second{.windowKnown = false}}}, {Stall(3, "unknown")}},
      {"minimized only when the window is known",
       {{3, Second{.minimized = true, .windowKnown = false}}},
       {Stall(3, "unknown")}},
      {"background", {{4, kBackground}, {1, kFrame}},
       {Paused("window background", 3),
        "WATCHDOG: paused (window minimized/background) ended; frames resumed after about 4 s\n"}},
      {"game menu for 70 s",
       {{70, kMenu}, {1, kFrame}},
       {Paused("game menu", 3), Paused("game menu", 60),
        "WATCHDOG: paused (game menu) ended; frames resumed after about 70 s\n"}},
      {"a change of pause kind reports at once",
       {{5, kMinimized}, {3, kMenu}, {1, kFrame}},
       {Paused("window minimized", 3), Paused("game menu", 6),
        "WATCHDOG: paused (game menu) ended; frames resumed after about 8 s\n"}},
      {"a stall after a pause counts its own seconds",
       {{10, kMinimized}, {3, kStall}, {1, kFrame}},
       {Paused("window minimized", 3), Stall(13), "WATCHDOG: frames resumed after about 13 s\n"}},
      {"a pause after a stall resets the stall seconds",
       {{4, kStall}, {4, kMenu}, {3, kStall}},
       {Stall(3), Paused("game menu", 5), Stall(11)}},
      {"frames resume the count", {{2, kStall}, {1, kFrame}, {2, kStall}, {1, kFrame}}, {}},
  };
  for (const auto& c : cases) {
    Script run;
    for (const auto& p : c.script) run.Repeat(p.seconds, p.kind);
    EXPECT_EQ(run.lines, c.expected) << c.name;
  }
}

// Reports at 3 s and at 10, 20 … 290 s make the 30 allowed, so index 29 is the 290 s line. The cap
// notice takes the next report's place, and the resume line still follows at 400 s.
TEST(WatchdogDecisions, StallCapThenResumeStillLogged) {
  Script run;
  run.Repeat(400, kStall);
  run.Step(kFrame);
  ASSERT_EQ(run.lines.size(), 30u + 1u + 1u);
  EXPECT_EQ(run.lines[29], Stall(290));
  EXPECT_EQ(run.lines[30],
            "WATCHDOG cap reached (30 stall reports per process): further stall lines suppressed; resume lines still "
            "logged\n");
  EXPECT_EQ(run.lines[31], "WATCHDOG: frames resumed after about 400 s\n");
  // Later stalls of the process write no stall line, but every recovery does.
  run.lines.clear();
  run.Repeat(20, kStall);
  run.Step(kFrame);
  EXPECT_EQ(run.lines, (std::vector<std::string>{"WATCHDOG: frames resumed after about 20 s\n"}));
}

// 125 pauses of 3 s, each reported exactly once at its third second, go past the cap of 120 paused
// reports.
TEST(WatchdogDecisions, PausedCapAcrossManyPauses) {
  Script run;
  for (int i = 0; i < 125; ++i) {
    run.Repeat(3, kMinimized);
    run.Step(kFrame);
  }
  size_t paused = 0, resumed = 0;
  int capAt = -1;
  for (size_t i = 0; i < run.lines.size(); ++i) {
    // rfind(prefix, 0) == 0 is a starts-with test.
    paused += run.lines[i].rfind("WATCHDOG: paused (window minimized) for", 0) == 0;
    resumed += run.lines[i].find("ended; frames resumed") != std::string::npos;
    if (run.lines[i].rfind("WATCHDOG cap reached (120 paused reports per process)", 0) == 0) capAt = int(i);
  }
  EXPECT_EQ(paused, 120u);
  EXPECT_EQ(resumed, 120u);  // after the cap a silent pause ends with the plain resume line
  EXPECT_EQ(run.lines.back(), "WATCHDOG: frames resumed after about 3 s\n");
  ASSERT_GE(capAt, 1);
  // The cap notice comes directly after a paused report, not after a resume line.
  EXPECT_EQ(run.lines[capAt - 1].rfind("WATCHDOG: paused (window minimized)", 0), 0u);
}

// Each test starts from a reset plugin state, with the diagnostic log in a fresh folder and a
// fixed tick of 7000.
class WatchdogShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPluginState();
    logPath_ = FreshFolder() + "Quorlatine.log";
    ASSERT_TRUE(core::SetDiagnosticLogPath(platform::WideFromUtf8(logPath_)));
    platform::host::SetTickMs(7000);
  }
  void TearDown() override { ResetPluginState(); }
  std::string logPath_;
};

TEST_F(WatchdogShellTest, StartOnceAndTickThroughTheLog) {
  // The second call starts no second thread. Without a menu binding, no menu byte address is kept.
  core::StartWatchdog(profiles::Verified().ActiveMenuBinding != nullptr);
  core::StartWatchdog(profiles::Verified().ActiveMenuBinding != nullptr);
  ASSERT_EQ(platform::host::StartedThreads().size(), 1u);
  EXPECT_EQ(platform::host::StartedThreads()[0], &core::WatchdogThread);
  EXPECT_EQ(core::WatchdogGameThreadId(), platform::CurrentThreadId());
  EXPECT_EQ(core::WatchdogMenuByteAddress(), 0u);  // no menu binding: no menu byte

  core::WatchdogState state;
  uintptr_t window = 0;
  // The expected log reads "window minimized" for this window.
  platform::host::SetGameWindow(0x10010, true, false);
  core::FrameCounter.store(5);
  // lastFrame equals the counter, so the next three ticks count as silent seconds. The StageScope
  // supplies the stage named in the line.
  state.lastFrame = 5;
  core::StageScope stage("stage prop update", -1);
  for (int i = 0; i < 3; ++i) core::WatchdogTick(state, window);
  EXPECT_EQ(window, 0x10010u);  // found through the game thread and kept
  // The counter moving past lastFrame ends the pause, which logs the resume line with its 3 s.
  core::FrameCounter.store(6);
  core::WatchdogTick(state, window);
  EXPECT_EQ(ReadText(logPath_),
            "7000 WATCHDOG: paused (window minimized) for about 3 s; no frame drawn; last plugin stage=stage prop "
            "update; frame=5\n"
            "7000 WATCHDOG: paused (window minimized/background) ended; frames resumed after about 3 s\n");
}

TEST_F(WatchdogShellTest, LostWindowIsLookedUpAgain) {
  core::StartWatchdog(profiles::Verified().ActiveMenuBinding != nullptr);
  core::WatchdogState state;
  // A nonzero handle is still replaced by the one the host reports, and when the host reports none
  // the handle goes back to 0.
  uintptr_t window = 0x999;  // a stale handle
  platform::host::SetGameWindow(0x20020, false, true);
  core::WatchdogTick(state, window);
  EXPECT_EQ(window, 0x20020u);
  platform::host::SetGameWindow(0, false, false);
  WatchdogTick(state, window);
  EXPECT_EQ(window, 0u);
}

TEST_F(WatchdogShellTest, GameMenuByteThroughTheMenuBinding) {
  sim::SyntheticGame game(sim::Build::Steam);
  // The binding is set only while StartWatchdog runs, so the menu byte address is worked out at
  // start and kept after the binding is cleared.
  profiles::Verified().ActiveMenuBinding = &profiles::MenuBindingSteam;
  core::StartWatchdog(profiles::Verified().ActiveMenuBinding != nullptr);
  profiles::Verified().ActiveMenuBinding = nullptr;
  ASSERT_EQ(core::WatchdogMenuByteAddress(), 0x868638u + 0x38u);
  game.Write(0x868638 + 0x38, {1});
  core::WatchdogState state;
  uintptr_t window = 0;
  for (int i = 0; i < 3; ++i) core::WatchdogTick(state, window);
  game.Write(0x868638 + 0x38, {0});
  // The silence carries on across the change from menu to stall: three more ticks give a stall of
  // 6 s. The stage is "startup" because no StageScope is open after the reset, and the window is
  // unknown because none was set.
  for (int i = 0; i < 3; ++i) core::WatchdogTick(state, window);  // the menu closed, no frame: a stall
  std::vector<std::string> lines = Lines(ReadText(logPath_));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "7000 WATCHDOG: paused (game menu) for about 3 s; no frame drawn; last plugin stage=startup; frame=0");
  EXPECT_EQ(lines[1],
            "7000 WATCHDOG: no frame drawn for about 6 s; last plugin stage=startup; frame=0; window=unknown");
}

}  // namespace
