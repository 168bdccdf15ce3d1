// The local music as the drawing frame runs it on a started plug-in: the
// track drives the beat, the beat map is loaded with it, and the music tool's
// start-up import, background check and exit codes go through the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "beat/beat_clock.h"
#include "beat/music_player.h"
#include "beat/music_state.h"
#include "beat/state.h"
#include "platform/host/host_mci.h"
#include "platform/host/host_process.h"
#include "tests/drawing/drawing_fixture.h"
#include "tests/music/music_fixture.h"
#include "ui/menu_manager.h"
#include "ui/toggles.h"

using namespace beat;
using namespace ui;

namespace music_test {
namespace {

constexpr const char* kMusicActive = "music playback active; track position controls squash on beats";
constexpr const char* kChecking = "checking selected music file in background";
constexpr const char* kChanged = "source music changed; rebuilding local track profile";
constexpr const char* kReloaded = "local music import/check completed; reloading track profile";
constexpr const char* kFailed = "music import failed; see QuorlatineImportStatus.json; previous profile retained";
constexpr const char* kPickerBusy = "music picker unavailable or import already running";

class MusicFrameTest : public drawing_test::DrawingFrameTest {
 protected:
  void SetUp() override {
    DrawingFrameTest::SetUp();
    ResetMusicState();
  }
  void TearDown() override {
    DrawingFrameTest::TearDown();
    ResetMusicState();
  }

  void Put(const std::string& name, const std::string& text) {
    platform::WriteWholeFile(folder_ + name, text.data(), text.size());
  }
  void WriteIni(const std::string& ini) { Put("Quorlatine.ini", ini); }
  size_t Count(const std::string& line) const {
    const auto lines = NewLogLines();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
  }
  // The file the open music device plays; empty when none is open.
  std::string PlayingFile() const {
    std::wstring file, type;
    if (!platform::host::OpenMciDevice(L"QuorlatineMusic", file, type)) return "";
    return platform::Utf8FromWide(file);
  }
  size_t Starts() const { return platform::host::StartedProcesses().size(); }
  void EndTool(uint32_t code) { platform::host::EndProcess(beat::Beat().MusicImport.process, code); }
};

TEST_F(MusicFrameTest, TheTrackPositionDrivesTheBeat) {
  Start("[Quorlatine]\r\nBPM=120\r\nMusicFirstBeatMs=500\r\nMusicUseBeatMap=0\r\n");
  Put("QuorlatineMusic.mp3", "ID3");
  // 120 BPM, first beat at 500 ms: on the beat at 0, 500, 1000 ms, tallest halfway.
  const struct {
    uint64_t stepMs;
    double phase;
  } frames[] = {{0, 0.5}, {250, 0.0}, {250, 0.5}, {125, 0.75}, {375, 0.5}};
  for (const auto& f : frames) {
    Frame(f.stepMs);
    ASSERT_NEAR(beat::Beat().BeatPhase, f.phase, 1e-9) << f.stepMs;
  }
  EXPECT_EQ(PlayingFile(), folder_ + "QuorlatineMusic.mp3");
  EXPECT_NEAR(beat::Beat().BeatCount, (1000.0 - 500.0) * 120 / 60000, 1e-9);
  EXPECT_EQ(Count(kMusicActive), 1u);
}

TEST_F(MusicFrameTest, TheBeatMapIsLoadedWithTheTrackAndFollowed) {
  Start("[Quorlatine]\r\nMusicBeatMapFile=beats.txt\r\n");
  Put("QuorlatineMusic.mp3", "ID3");
  Put("beats.txt", "QuorlatineBeats 1\r\n1000\r\n1500\r\n\r\n2000\r\n");
  Frame();
  EXPECT_EQ(beat::Beat().BeatMap, (std::vector<double>{1000, 1500, 2000}));
  EXPECT_EQ(Count("loaded beat map: 3 beats"), 1u);
  Frame(1250);  // x = 0.5 between 1000 and 1500
  EXPECT_NEAR(beat::Beat().BeatPhase, 0.0, 1e-9);
  Frame(1250);  // 2500: the last interval goes on, x = 2
  EXPECT_NEAR(beat::Beat().BeatPhase, 0.5, 1e-9);

  // A bad map falls back whole and leaves no beat behind.
  Put("beats.txt", "QuorlatineBeats 1\r\n1000\r\n1079\r\n");
  app::LoadConfig(true);
  Frame(20);
  EXPECT_TRUE(beat::Beat().BeatMap.empty());
  EXPECT_EQ(Count("beat map invalid/missing; configured BPM and first beat used instead"), 1u);
}

TEST_F(MusicFrameTest, AMissingTrackIsLoggedOnceAndTheSetTempoRuns) {
  Start("[Quorlatine]\r\nBPM=120\r\n[Controls]\r\nLayout=classic\r\n");
  Frame();
  for (int i = 0; i < 5; ++i) Frame(20);
  EXPECT_EQ(beat::Beat().MusicPlayer.lastError, 275u);
  EXPECT_EQ(Count("music unavailable MCI error=275; visual fallback active; set MusicFile and reload (F7, or F11 menu "
                  "in VC:MP)"),
            1u);
  EXPECT_NEAR(beat::Beat().BeatPhase, 0.2, 1e-9);
  EXPECT_TRUE(platform::host::MciCalls().empty());
}

TEST_F(MusicFrameTest, TheTrackLoopsInTheFrame) {
  platform::host::SetMciTrackLengthMs(2000);
  Start("[Quorlatine]\r\nBPM=60\r\nMusicUseBeatMap=0\r\n");
  Put("QuorlatineMusic.mp3", "ID3");
  Frame();
  Frame(1750);
  EXPECT_NEAR(beat::Beat().BeatPhase, 0.25, 1e-9);
  Frame(500);  // the end was reached: from 0 again
  EXPECT_NEAR(beat::Beat().BeatPhase, 0.5, 1e-9);
  EXPECT_EQ(beat::Beat().MusicPlayer.lastError, 0u);
}

TEST_F(MusicFrameTest, DjModeClosesTheTrackAndLeavingItReopensIt) {
  Start("[Quorlatine]\r\nMusicUseBeatMap=0\r\n[DJClock]\r\nPort=0\r\n");
  Put("QuorlatineMusic.mp3", "ID3");
  Frame();
  ASSERT_NE(beat::Beat().MusicPlayer.deviceId, 0u);
  const uint32_t device = beat::Beat().MusicPlayer.deviceId;
  platform::host::ClearMciCalls();
  ui::ToggleDjMode();
  EXPECT_EQ(platform::host::MciCalls(), std::vector<std::string>{"close " + std::to_string(device)});
  EXPECT_EQ(beat::Beat().MusicPlayer.deviceId, 0u);
  EXPECT_FALSE(beat::Beat().MusicPlayer.enabled);
  Frame(20);
  Frame(20);
  EXPECT_EQ(platform::host::OpenMciDeviceCount(), 0u);  // not touched in DJ mode
  ui::ToggleDjMode();
  Frame(20);
  EXPECT_EQ(PlayingFile(), folder_ + "QuorlatineMusic.mp3");
}

// ---- the music tool ----

const std::string kSourceIni = "[Quorlatine]\r\nMusicSourceFile=source.flac\r\nMusicUseBeatMap=0\r\n";

TEST_F(MusicFrameTest, TheStartUpImportStopsTheMusicUntilTheToolEnds) {
  const struct {
    const char* what;
    uint32_t code;
    std::vector<std::string> lines;  // logged when it ends
    std::string file;                // the track afterwards
  } cases[] = {
      {"done: the INI file changed", 0, {kReloaded}, "new.mp3"},
      {"failed", 1, {kFailed}, "QuorlatineMusic.mp3"},
      {"nothing to report", 2, {}, "QuorlatineMusic.mp3"},
      {"crashed", 0xC0000005u, {}, "QuorlatineMusic.mp3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetMusicState();
    Start(kSourceIni);
    Put("QuorlatineMusic.exe", "MZ");
    Put("source.flac", "fLaC");
    Put("QuorlatineMusic.mp3", "ID3");
    Put("new.mp3", "ID3");
    Frame();
    ASSERT_EQ(Starts(), 1u);
    EXPECT_NE(platform::host::StartedProcesses()[0].commandLine.find(L" --quiet --if-changed --source "),
              std::wstring::npos);
    EXPECT_EQ(Count(kChecking), 1u);
    for (int i = 0; i < 3; ++i) Frame(20);
    EXPECT_EQ(PlayingFile(), "");  // the music waits for the tool
    EXPECT_FALSE(beat::Beat().MusicPlayer.enabled);

    if (c.code == 0) WriteIni(kSourceIni + "MusicFile=new.mp3\r\n");
    EndTool(c.code);
    Frame(20);
    EXPECT_EQ(beat::Beat().MusicImport.process, nullptr);
    EXPECT_EQ(platform::host::OpenProcessHandleCount(), 0u);
    std::vector<std::string> ends;
    for (const auto& l : NewLogLines())
      if (l == kReloaded || l == kFailed) ends.push_back(l);
    EXPECT_EQ(ends, c.lines);
    EXPECT_EQ(PlayingFile(), folder_ + c.file);
    if (c.code == 0) {
      // The configuration was read again before the line, and without a new import.
      const auto lines = NewLogLines();
      const auto done = std::find(lines.begin(), lines.end(), kReloaded);
      ASSERT_NE(done, lines.begin());
      EXPECT_EQ((done - 1)->rfind("config loaded ", 0), 0u);
      Frame(20);
      EXPECT_EQ(Starts(), 1u);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(MusicFrameTest, TheSourceIsCheckedEveryFiveSecondsAndOnlyAChangeStartsTheTool) {
  Start(kSourceIni);  // at tick 50000: the first check is due at 55000
  Put("QuorlatineMusic.exe", "MZ");
  Put("source.flac", "fLaC");
  Put("QuorlatineMusic.mp3", "ID3");
  Frame();
  ASSERT_EQ(Starts(), 1u);  // the start-up import
  EndTool(2);
  Frame(20);
  ASSERT_NE(PlayingFile(), "");

  Put("source.flac", "fLaC, longer now");
  platform::host::SetTickMs(54999);
  Frame();
  EXPECT_EQ(Starts(), 1u);  // not due yet
  platform::host::SetTickMs(55000);
  Frame();
  ASSERT_EQ(Starts(), 2u);
  EXPECT_EQ(Count(kChanged), 1u);
  EXPECT_EQ(PlayingFile(), "");  // stopped while the tool works

  // While it runs, changes wait; the time of the next check does not move.
  Put("source.flac", "changed again while the tool runs");
  platform::host::SetTickMs(61000);
  Frame();
  EXPECT_EQ(Starts(), 2u);
  // The run ends; the check is overdue and the launch took the source as it
  // was then, so the later change starts the next run in the same frame.
  EndTool(2);
  Frame();
  EXPECT_EQ(Starts(), 3u);
  EXPECT_EQ(PlayingFile(), "");

  EndTool(2);
  Frame();
  EXPECT_NE(PlayingFile(), "");
  platform::host::SetTickMs(67000);
  Frame();
  platform::host::SetTickMs(80000);
  Frame();
  EXPECT_EQ(Starts(), 3u);  // nothing changed since
  EXPECT_EQ(Count(kChanged), 2u);
}

TEST_F(MusicFrameTest, TheCheckWaitsForItsSwitches) {
  const struct {
    const char* what;
    std::string ini;
  } cases[] = {
      {"music off", kSourceIni + "MusicEnabled=0\r\n"},
      {"automatic import off", kSourceIni + "MusicAutoImport=0\r\n"},
      {"no source file", "[Quorlatine]\r\nMusicUseBeatMap=0\r\n"},
      {"DJ mode", kSourceIni + "[DJClock]\r\nEnabled=1\r\nPort=0\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetMusicState();
    Start(c.ini);
    Put("QuorlatineMusic.exe", "MZ");
    Put("source.flac", "fLaC");
    Frame();
    Put("source.flac", "fLaC changed");
    platform::host::SetTickMs(70000);
    Frame();
    EXPECT_EQ(Starts(), 0u);
    TearDown();
    SetUp();
  }
}

TEST_F(MusicFrameTest, APickerRequestDuringTheBackgroundCheckIsRefused) {
  Start(kSourceIni);
  Put("QuorlatineMusic.exe", "MZ");
  Put("source.flac", "fLaC");
  Frame();
  ASSERT_EQ(Starts(), 1u);
  beat::OpenMusicPicker();
  EXPECT_EQ(Count(kPickerBusy), 1u);
  EXPECT_EQ(Starts(), 1u);
  EndTool(0);
  ui::OnMenuManagerEvent();  // the game's menus collect the end too
  EXPECT_EQ(Count(kReloaded), 1u);
  beat::OpenMusicPicker();
  EXPECT_EQ(Count("music file picker opened"), 1u);
  ASSERT_EQ(Starts(), 2u);
  EXPECT_TRUE(platform::host::StartedProcesses()[1].showWindow);
}

TEST_F(MusicFrameTest, WithoutTheToolTheImportSaysSoAndTheMusicPlays) {
  Start(kSourceIni);
  Put("source.flac", "fLaC");
  Put("QuorlatineMusic.mp3", "ID3");
  Frame();
  EXPECT_EQ(Count("automatic music import unavailable; existing track profile retained"), 1u);
  EXPECT_NE(PlayingFile(), "");
  beat::OpenMusicPicker();
  EXPECT_EQ(Count(kPickerBusy), 1u);
}

}  // namespace
}  // namespace music_test
