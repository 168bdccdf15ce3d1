/*
 * Drives the music player and the music tool's launcher against the platform host, which records
 * every MCI command and process start instead of touching real devices. The player's state lives
 * in beat::Beat().MusicPlayer and is shared across calls. ResetMusicPlayer takes the enabled flag
 * and the file, closes any open device and clears the open attempt. The first later
 * UpdateMusicPlayback opens the device, and every update polls the mode and the position, writing
 * the position in milliseconds to its out parameter. The launcher tests work the same way on
 * beat::Beat().MusicImport, and table cases call ResetMusicState first so no case sees another's
 * state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "beat/music_player.h"
#include "beat/state.h"
#include "core/state.h"
#include "platform/file_stamp.h"
#include "platform/mci.h"
#include "platform/process.h"
#include "tests/music/music_fixture.h"

using namespace beat;

namespace music_test {
namespace {

using platform::host::MciCall;
using platform::host::MciCalls;
using Calls = std::vector<std::string>;

// The log prefixes each entry with the name of the call, so the open entry reads "open " followed
// by the whole command MusicOpenCommand builds, which itself starts with "open".
std::string OpenCall(const std::string& path, const char* type) {
  return "open open \"" + path + "\" type " + type + " alias QuorlatineMusic";
}

// ---- the player ----

TEST_F(MusicTest, OpensPlaysAndFollowsTheTrackPosition) {
  // The first update takes the whole opening path: open, look up the alias's id, set the time
  // format, play from 0, then the two status queries. No ticks have passed yet, so the position
  // reads 0.
  const std::wstring song = MakeFile("song.mp3");
  beat::ResetMusicPlayer(true, song);
  double pos = -1;
  ASSERT_TRUE(beat::UpdateMusicPlayback(pos));
  EXPECT_EQ(pos, 0.0);
  // The id the alias lookup returned; later commands address the device by it, as in "status 1
  // mode".
  EXPECT_EQ(beat::Beat().MusicPlayer.deviceId, 1u);
  EXPECT_TRUE(beat::Beat().MusicPlayer.openAttempted);
  EXPECT_EQ(beat::Beat().MusicPlayer.lastError, 0u);
  EXPECT_EQ(MciCalls(), (Calls{OpenCall(folder_ + "song.mp3", "mpegvideo"), "id QuorlatineMusic", "set ms 1",
                               "play 1 from 0", "status 1 mode", "status 1 position"}));

  platform::host::ClearMciCalls();
  // The host derives the position from elapsed ticks, so advancing 1234 ms makes the next status
  // report 1234.
  platform::host::AdvanceTickMs(1234);
  ASSERT_TRUE(beat::UpdateMusicPlayback(pos));
  EXPECT_EQ(pos, 1234.0);
  EXPECT_EQ(MciCalls(), (Calls{"status 1 mode", "status 1 position"}));  // opened once only

  // A reset closes the device; the next update opens the (new) file anew.
  const std::wstring wav = MakeFile("other.WAV");
  platform::host::ClearMciCalls();
  // A reset closes device 1 at once, before any update, and clears deviceId and openAttempted so
  // the next update opens again.
  beat::ResetMusicPlayer(true, wav);
  EXPECT_EQ(MciCalls(), (Calls{"close 1"}));
  EXPECT_EQ(beat::Beat().MusicPlayer.deviceId, 0u);
  EXPECT_FALSE(beat::Beat().MusicPlayer.openAttempted);
  ASSERT_TRUE(beat::UpdateMusicPlayback(pos));
  std::wstring file, type;
  // Asks the host what the alias now refers to. The upper-case .WAV still maps to waveaudio, and a
  // count of 1 shows the first device did not stay open beside the new one.
  ASSERT_TRUE(platform::host::OpenMciDevice(L"QuorlatineMusic", file, type));
  EXPECT_EQ(file, wav);
  EXPECT_EQ(type, L"waveaudio");
  EXPECT_EQ(platform::host::OpenMciDeviceCount(), 1u);
}

// Hours of play poll the device each frame: the record of the calls keeps
// the latest of them only, the newest last.
TEST_F(MusicTest, ALongPlayKeepsOnlyTheLatestCalls) {
  beat::ResetMusicPlayer(true, MakeFile("song.mp3"));
  double pos = 0;
  // Twice the cap of frames, each adding two status entries after the one opening sequence, so the
  // log overflows. Its size must then equal the cap, and its tail must be the last frame's two
  // status calls.
  for (size_t frame = 0; frame < 2 * platform::host::kMciCallsKept; ++frame) {
    platform::host::AdvanceTickMs(20);
    ASSERT_TRUE(beat::UpdateMusicPlayback(pos));
  }
  const Calls calls = MciCalls();
  ASSERT_EQ(calls.size(), platform::host::kMciCallsKept);
  EXPECT_EQ(Calls(calls.end() - 2, calls.end()), (Calls{"status 1 mode", "status 1 position"}));
}

TEST_F(MusicTest, TheShortPathIsOpenedWhenThereIsOne) {
  const std::wstring song = MakeFile("a long name.mp3");
  // With a short form registered for the file, the open command names that form rather than the
  // long name with spaces.
  platform::host::SetShortPath(song, L"C:\\ALONGN~1.MP3");
  beat::ResetMusicPlayer(true, song);
  double pos = 0;
  ASSERT_TRUE(beat::UpdateMusicPlayback(pos));
  EXPECT_EQ(MciCalls().front(), "open open \"C:\\ALONGN~1.MP3\" type mpegvideo alias QuorlatineMusic");
}

TEST_F(MusicTest, ATrackAtItsEndStartsAgainFromZero) {
  // A 1000 ms track: at 990 ms it is still playing; after 500 ms more (1490 in all) the host
  // reports the device stopped.
  platform::host::SetMciTrackLengthMs(1000);
  beat::ResetMusicPlayer(true, MakeFile("loop.wav"));
  double pos = 0;
  ASSERT_TRUE(beat::UpdateMusicPlayback(pos));
  platform::host::AdvanceTickMs(990);
  ASSERT_TRUE(beat::UpdateMusicPlayback(pos));
  EXPECT_EQ(pos, 990.0);
  platform::host::ClearMciCalls();
  platform::host::AdvanceTickMs(500);  // past the end: the device has stopped
  // On the stopped mode the update replays from 0 between the mode and position queries, so the
  // position read in the same update is 0.
  ASSERT_TRUE(beat::UpdateMusicPlayback(pos));
  EXPECT_EQ(pos, 0.0);
  EXPECT_EQ(MciCalls(), (Calls{"status 1 mode", "play 1 from 0", "status 1 position"}));
  // The host counts again from the replay, so 250 ms later the position is 250 rather than 1740.
  platform::host::AdvanceTickMs(250);
  ASSERT_TRUE(beat::UpdateMusicPlayback(pos));
  EXPECT_EQ(pos, 250.0);
}

TEST_F(MusicTest, NothingPlaysWhileDisabledOrWithoutAFile) {
  const std::wstring song = MakeFile("song.mp3");
  // Two ways to have nothing to play: disabled with a real file, and enabled with an empty name.
  // Neither marks an open attempt, and together they issue no MCI call.
  for (const auto& [enabled, file] : {std::pair{false, song}, std::pair{true, std::wstring()}}) {
    beat::ResetMusicPlayer(enabled, file);
    double pos = 77;
    EXPECT_FALSE(beat::UpdateMusicPlayback(pos));
    EXPECT_FALSE(beat::Beat().MusicPlayer.openAttempted);
  }
  EXPECT_TRUE(MciCalls().empty());
}

TEST_F(MusicTest, AMissingFileIsError275AndNotTriedAgainUntilReset) {
  // Path names the file without creating it. Error 275 is recorded with an empty call log, so the
  // missing file is found before any MCI command.
  beat::ResetMusicPlayer(true, Path("missing.mp3"));
  double pos = 0;
  EXPECT_FALSE(beat::UpdateMusicPlayback(pos));
  EXPECT_EQ(beat::Beat().MusicPlayer.lastError, 275u);
  EXPECT_FALSE(beat::UpdateMusicPlayback(pos));
  EXPECT_TRUE(MciCalls().empty());
  // The file appears; only a reset tries again.
  MakeFile("missing.mp3");
  EXPECT_FALSE(beat::UpdateMusicPlayback(pos));
  beat::ResetMusicPlayer(true, Path("missing.mp3"));
  EXPECT_EQ(beat::Beat().MusicPlayer.lastError, 0u);
  EXPECT_TRUE(beat::UpdateMusicPlayback(pos));
}

TEST_F(MusicTest, AQuoteInTheFileNameNeverReachesTheCommand) {
  // Windows names cannot hold a double quote, but the host's can: the name
  // from the INI file must not be able to add words to the MCI command.
  const std::wstring hostile = MakeFile("x.mp3\" type waveaudio alias Other wait \"y.mp3");
  beat::ResetMusicPlayer(true, hostile);
  double pos = 0;
  EXPECT_FALSE(beat::UpdateMusicPlayback(pos));
  EXPECT_EQ(beat::Beat().MusicPlayer.lastError, platform::kMciErrorInvalidFile);
  EXPECT_TRUE(MciCalls().empty());
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"music file name holds a double quote; not opened"}));
  // A second update does not log the refusal again, so the log keeps one line.
  EXPECT_FALSE(beat::UpdateMusicPlayback(pos));
  EXPECT_EQ(LogLines().size(), 1u);
}

TEST_F(MusicTest, EachMediaErrorStopsPlaybackUntilTheNextReset) {
  // error is what the host is told to return from the chosen call; lastError is what the player
  // keeps afterwards. In the device id case the injected result is id 0 with code 0. The player
  // still goes on to "set ms 0" and "close 0" and ends with 257, and the alias stays open because
  // "close 0" does not reach it. In the time format case the player closes device 1 within the
  // failing update. From play onward the device stays open with id 1 until the reset that follows
  // closes it.
  const struct Case {
    const char* what;
    MciCall call;
    uint32_t error;
    uint32_t lastError;   // what the player keeps
    uint32_t deviceId;    // after the failing update
    size_t openDevices;   // devices left open after the reset that follows
    Calls calls;          // of the failing update
  } cases[] = {
      {"open", MciCall::Open, 306, 306, 0, 0, {"open*"}},
      {"time format", MciCall::SetTimeFormat, 262, 262, 0, 0, {"open*", "id QuorlatineMusic", "set ms 1", "close 1"}},
      {"device id", MciCall::DeviceId, 0, 257, 0, 1,  // the alias stays open, as MCI leaves it
       {"open*", "id QuorlatineMusic", "set ms 0", "close 0"}},
      {"play", MciCall::Play, 262, 262, 1, 0, {"open*", "id QuorlatineMusic", "set ms 1", "play 1 from 0"}},
      {"mode", MciCall::StatusMode, 262, 262, 1, 0,
       {"open*", "id QuorlatineMusic", "set ms 1", "play 1 from 0", "status 1 mode"}},
      {"position", MciCall::StatusPosition, 262, 262, 1, 0,
       {"open*", "id QuorlatineMusic", "set ms 1", "play 1 from 0", "status 1 mode", "status 1 position"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetMusicState();
    const std::wstring song = MakeFile("song.mp3");
    platform::host::FailMciCall(c.call, c.error);
    beat::ResetMusicPlayer(true, song);
    double pos = 0;
    EXPECT_FALSE(beat::UpdateMusicPlayback(pos));
    EXPECT_EQ(beat::Beat().MusicPlayer.lastError, c.lastError);
    EXPECT_EQ(beat::Beat().MusicPlayer.deviceId, c.deviceId);
    Calls calls = MciCalls();
    ASSERT_FALSE(calls.empty());
    // The open entry holds the fixture's folder, so only its prefix is checked; it is then
    // overwritten with "open*" so the table can name it.
    EXPECT_EQ(calls[0].rfind("open open ", 0), 0u);
    calls[0] = "open*";
    EXPECT_EQ(calls, c.calls);

    // Nothing more is tried while the error stands, even once the cause is gone.
    platform::host::ClearMciFailures();
    platform::host::ClearMciCalls();
    EXPECT_FALSE(beat::UpdateMusicPlayback(pos));
    EXPECT_TRUE(MciCalls().empty());
    beat::ResetMusicPlayer(true, song);
    EXPECT_EQ(beat::Beat().MusicPlayer.lastError, 0u);
    EXPECT_EQ(platform::host::OpenMciDeviceCount(), c.openDevices);
  }
}

TEST_F(MusicTest, AFailedRestartAtTheEndStopsPlayback) {
  // A 500 ms track played 600 ms, so the next update finds the device stopped and tries to replay.
  // With play failing, it records 262 and returns false, and the play attempt is the last logged
  // call.
  platform::host::SetMciTrackLengthMs(500);
  beat::ResetMusicPlayer(true, MakeFile("loop.mp3"));
  double pos = 0;
  ASSERT_TRUE(beat::UpdateMusicPlayback(pos));
  platform::host::AdvanceTickMs(600);
  platform::host::FailMciCall(MciCall::Play, 262);
  EXPECT_FALSE(beat::UpdateMusicPlayback(pos));
  EXPECT_EQ(beat::Beat().MusicPlayer.lastError, 262u);
  EXPECT_EQ(MciCalls().back(), "play 1 from 0");
}

// ---- the music tool's launcher ----

struct LaunchSetup {
  bool toolPresent = true;
  bool autoImport = true;
  bool source = true;
  bool held = false;
  bool failStart = false;
  bool emptyFolder = false;
};

class MusicToolTest : public MusicTest {
 protected:
  void Prepare(const LaunchSetup& s) {
    // The tool file only has to exist; its two bytes are not run.
    if (s.toolPresent) MakeFile("QuorlatineMusic.exe", "MZ");
    beat::Beat().MusicImport.autoImport = s.autoImport;
    // A four-byte source, so a fingerprint taken from it reports sizeLow 4.
    beat::Beat().MusicImport.sourceFile = s.source ? MakeFile("source.mp3", "1234") : std::wstring();
    // A non-null handle makes the launcher see a run already held.
    if (s.held) beat::Beat().MusicImport.process = reinterpret_cast<void*>(0x99);
    platform::host::FailProcessStart(s.failStart);
  }
  std::wstring Exe() const { return Path("QuorlatineMusic.exe"); }
  // The plug-in folder without its final character, the trailing separator, as the command line
  // passes it to --scripts-dir. pop_back assumes the folder is not empty.
  std::wstring Dir() const {
    std::wstring d = core::Core().PluginFolder;
    d.pop_back();
    return d;
  }
};

TEST_F(MusicToolTest, TheBackgroundCheckStartsHiddenWithTheSourceFile) {
  Prepare({});
  // The second argument false asks for the background run, not the picker.
  ASSERT_TRUE(beat::LaunchMusicProgram(core::Core().PluginFolder, false));
  const auto& started = platform::host::StartedProcesses();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].application, Exe());
  // The background run adds --quiet, --if-changed and the quoted source after the scripts folder.
  EXPECT_EQ(started[0].commandLine, L"\"" + Exe() + L"\" --scripts-dir \"" + Dir() +
                                        L"\" --quiet --if-changed --source \"" + beat::Beat().MusicImport.sourceFile +
                                        L"\"");
  // The working directory is passed as given, while --scripts-dir loses the trailing separator.
  EXPECT_EQ(started[0].workingDirectory, core::Core().PluginFolder);  // unchanged, separator and all
  EXPECT_FALSE(started[0].showWindow);
  EXPECT_EQ(beat::Beat().MusicImport.process, started[0].handle);
  EXPECT_TRUE(platform::host::ForegroundAllowedFor().empty());
  // The fingerprint is taken when the launch happens: the four-byte source gives sizeLow 4.
  EXPECT_EQ(beat::Beat().MusicImport.fingerprint.sizeLow, 4u);  // the source as it was at the start
}

TEST_F(MusicToolTest, ThePickerNamesTheGameWindowOnlyWhenItIsInFront) {
  platform::host::SetOwnWindowHandle(0x00030A58);
  platform::host::SetCurrentProcessIdForTest(7788);
  for (bool inFront : {true, false}) {
    SCOPED_TRACE(inFront);
    ResetMusicState();
    // Set again after each ResetMusicState so both passes run with the same window handle and
    // process id.
    platform::host::SetOwnWindowHandle(0x00030A58);
    platform::host::SetCurrentProcessIdForTest(7788);
    platform::host::SetOwnWindowInFront(inFront);
    // Designated initializers keep the tool present and nothing held, while the source and
    // automatic import are turned off.
    Prepare({.autoImport = false, .source = false});  // the picker needs neither
    ASSERT_TRUE(beat::LaunchMusicProgram(core::Core().PluginFolder, true));
    const auto& started = platform::host::StartedProcesses();
    ASSERT_EQ(started.size(), 1u);
    std::wstring expected = L"\"" + Exe() + L"\" --scripts-dir \"" + Dir() + L"\"";
    // 0x00030A58 is 199256 in decimal, the form the handle takes on the command line. The window
    // and pid are passed only when the game window is in front.
    if (inFront) expected += L" --game-window 199256 --game-pid 7788";
    EXPECT_EQ(started[0].commandLine, expected);
    EXPECT_TRUE(started[0].showWindow);
    // The picker is shown, and only its process id is allowed to take the foreground.
    EXPECT_EQ(platform::host::ForegroundAllowedFor(), std::vector<uint32_t>{started[0].processId});
  }
}

TEST_F(MusicToolTest, RefusalsStartNothing) {
  const struct {
    const char* what;
    LaunchSetup setup;
    bool picker;
  } cases[] = {
      {"a run already held", {.held = true}, false},
      {"a run already held, picker", {.held = true}, true},
      {"automatic import off", {.autoImport = false}, false},
      {"no source file", {.source = false}, false},
      {"no tool next to the plug-in", {.toolPresent = false}, false},
      {"no tool next to the plug-in, picker", {.toolPresent = false}, true},
      {"the start fails", {.failStart = true}, false},
      {"the start fails, picker", {.failStart = true}, true},
      {"no plug-in folder", {.emptyFolder = true}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetMusicState();
    // A fresh folder per case, so a tool file made by an earlier case cannot satisfy the "no tool"
    // case.
    folder_ = testing_support::FreshFolder();
    core::Core().PluginFolder = platform::WideFromUtf8(folder_);
    Prepare(c.setup);
    // For the held cases this is the non-null value Prepare set; a refusal must leave it and the
    // fingerprint as they were, open no process handle and grant no foreground.
    void* before = beat::Beat().MusicImport.process;
    const platform::FileStamp stampBefore = beat::Beat().MusicImport.fingerprint;
    // The "no plug-in folder" case passes an empty folder while the files still exist in the real
    // one.
    EXPECT_FALSE(beat::LaunchMusicProgram(c.setup.emptyFolder ? std::wstring() : core::Core().PluginFolder, c.picker));
    EXPECT_EQ(beat::Beat().MusicImport.process, before);
    EXPECT_EQ(beat::Beat().MusicImport.fingerprint, stampBefore);
    EXPECT_EQ(platform::host::OpenProcessHandleCount(), 0u);
    EXPECT_TRUE(platform::host::ForegroundAllowedFor().empty());
  }
}

TEST_F(MusicToolTest, TheFingerprintFollowsTheSourceOnlyWhenItCanBeRead) {
  Prepare({});
  // Seeded with a value the real file cannot have, so a refresh shows in all three fields. The
  // readable four-byte source gives 4 and 0 as sizes and a different write time.
  beat::Beat().MusicImport.fingerprint = platform::FileStamp{1, 2, 3};
  beat::RememberMusicSourceFingerprint();
  EXPECT_EQ(beat::Beat().MusicImport.fingerprint.sizeLow, 4u);
  EXPECT_EQ(beat::Beat().MusicImport.fingerprint.sizeHigh, 0u);
  EXPECT_NE(beat::Beat().MusicImport.fingerprint.lastWriteTime, 1u);
  beat::Beat().MusicImport.fingerprint = platform::FileStamp{1, 2, 3};
  // The source is now a file that does not exist, so the fingerprint cannot be read and the seeded
  // value stays.
  beat::Beat().MusicImport.sourceFile = Path("gone.mp3");
  beat::RememberMusicSourceFingerprint();
  EXPECT_EQ(beat::Beat().MusicImport.fingerprint, (platform::FileStamp{1, 2, 3}));
}

TEST_F(MusicToolTest, ThePickerLogsWhetherItOpened) {
  Prepare({});
  beat::OpenMusicPicker();
  // The first run still holds the process slot, so the second call is refused and logs the other
  // line; only one process starts.
  beat::OpenMusicPicker();  // one run at a time
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"music file picker opened",
                                                  "music picker unavailable or import already running"}));
  EXPECT_EQ(platform::host::StartedProcesses().size(), 1u);
}

TEST_F(MusicToolTest, ARunningToolIsLeftAloneAndAnEndedOneLetGo) {
  // The failure line is logged for exit codes 1, 3 and 259 and for a failed exit-code query or
  // wait. Codes 2, -1 and the crash code end the run without a line. In every case the handle is
  // closed and the slot freed.
  const std::string failed = "music import failed; see QuorlatineImportStatus.json; previous profile retained";
  const struct {
    const char* what;
    bool queryFails;
    bool waitFails;
    uint32_t code;
    std::vector<std::string> lines;
  } cases[] = {
      {"exit 1", false, false, 1, {failed}},
      {"exit 3", false, false, 3, {failed}},
      {"exit 2", false, false, 2, {}},
      {"exit -1", false, false, 0xFFFFFFFFu, {}},
      {"a crash", false, false, 0xC0000005u, {}},
      // The code a running process reports, here as the code the tool ended with.
      {"exit 259", false, false, 259, {failed}},
      {"the query fails", true, false, 0, {failed}},
      {"the wait fails", false, true, 0, {failed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetMusicState();
    folder_ = testing_support::FreshFolder();
    core::Core().PluginFolder = platform::WideFromUtf8(folder_);
    // Logging goes to a file in the fresh folder, so LogLines sees only this case's lines.
    core::Core().PluginLog = folder_ + "Quorlatine.log";
    Prepare({});
    ASSERT_TRUE(beat::LaunchMusicProgram(core::Core().PluginFolder, false));
    void* handle = beat::Beat().MusicImport.process;
    // Still running: polled again and again, nothing changes.
    for (int i = 0; i < 3; ++i) beat::CollectMusicToolExit();
    EXPECT_EQ(beat::Beat().MusicImport.process, handle);
    EXPECT_TRUE(platform::host::IsProcessHandleOpen(handle));

    // The process ends with the case's code before the query or wait failure is armed, so the next
    // collect sees an ended process.
    platform::host::EndProcess(handle, c.code);
    platform::host::FailExitCodeQuery(c.queryFails);
    platform::host::FailProcessWait(c.waitFails);
    beat::CollectMusicToolExit();
    EXPECT_EQ(beat::Beat().MusicImport.process, nullptr);
    EXPECT_FALSE(platform::host::IsProcessHandleOpen(handle));
    EXPECT_EQ(LogLines(), c.lines);
    // With nothing held, a further collect neither touches a handle nor logs.
    beat::CollectMusicToolExit();  // nothing held: nothing happens
    EXPECT_EQ(LogLines(), c.lines);
    // The next run may start.
    platform::host::FailExitCodeQuery(false);
    platform::host::FailProcessWait(false);
    // The failures are cleared and the picker is launched to show the freed slot accepts a new
    // run.
    EXPECT_TRUE(beat::LaunchMusicProgram(core::Core().PluginFolder, true));
  }
}

}  // namespace
}  // namespace music_test
