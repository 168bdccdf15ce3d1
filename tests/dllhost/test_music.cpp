// The local music and the music tool as the shipped DLL runs them: the MCI
// string and structure commands with their 32-bit layouts, the beat map read
// through the file functions, and the tool started through CreateProcessW with
// its command line, flags and startup information, its exit code collected.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game_image.h"
#include "harness.h"
#include "host_clock.h"
#include "loader.h"
#include "media_processes.h"
#include "modules.h"

using namespace dllhost;

namespace {

// Reads the whole file as raw bytes; a missing file gives an empty string, so the log checks below
// then simply fail.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// Writes in binary mode so the "\r\n" line ends reach the DLL unchanged, replacing any earlier
// content of the file.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}
// Matches only the end of a log line: the text must follow a space and be followed directly by
// "\r\n". For example, "loaded beat map: 3 beats" does not match a line that goes on past "beats".
bool LogHas(const std::string& log, const std::string& text) { return log.find(" " + text + "\r\n") != std::string::npos; }

// The attach result is not checked here; only a failed load stops the test.
void LoadPlugin() {
  std::string error;
  int result = 0;
  LoadedImage* dll = LoadAndAttach(AsiPath(), {}, error, result);
  if (!dll) FailNow(__FILE__, __LINE__, error);
  REQUIRE_STARTUP_LOG();
}

}  // namespace

DLLHOST_TEST(MusicPlaysThroughTheMediaCommandsAndFollowsItsBeatMap) {
  GameImage game(Build::Steam);
  WriteText(HostFolder() + "/Quorlatine.ini", "[Quorlatine]\r\nMusicBeatMapFile=beats.txt\r\n");
  WriteText(HostFolder() + "/QuorlatineMusic.mp3", "ID3");
  // A header line, then 1000, 1500, an empty line and 2000; the expected "3 beats" shows the empty
  // line is not counted as a beat.
  WriteText(HostFolder() + "/beats.txt", "QuorlatineBeats 1\r\n1000\r\n1500\r\n\r\n2000\r\n");
  // With a sound device the open succeeds, so playback and status polling follow; compare the test
  // below, where only the open is issued.
  SetSoundDevice(true);
  LoadPlugin();

  // Two frames 1250 ms apart; each frame adds one mode query and one position query to the MCI
  // log, after the open, set and play.
  game.RunFrame({});
  AdvanceTickMs(1250);
  game.RunFrame({});

  const std::string windowsFolder = WindowsPathOf(HostFolder());
  const std::vector<std::string> expected = {
      "open \"" + windowsFolder + "\\QuorlatineMusic.mp3\" type mpegvideo alias QuorlatineMusic",
      "set 402 format=0",    // MCI_SET_TIME_FORMAT | MCI_WAIT, milliseconds
      "play 4 from=0",       // MCI_FROM, not waiting
      "status 102 item=4",   // MCI_STATUS_ITEM | MCI_WAIT, the mode
      "status 102 item=2",   // the position
      "status 102 item=4",
      "status 102 item=2",
  };
  const std::vector<std::string> calls = MciLog();
  CHECK_EQ(calls.size(), expected.size());
  // Bounded by both sizes, so a short or long log reports the size mismatch without reading past
  // either vector.
  for (size_t i = 0; i < expected.size() && i < calls.size(); ++i) CHECK_EQ(calls[i], expected[i]);

  const std::string log = ReadText(HostFolder() + "/Quorlatine.log");
  CHECK(LogHas(log, "loaded beat map: 3 beats"));
  CHECK(LogHas(log, "music playback active; track position controls squash on beats"));
  CHECK(log.find("music unavailable") == std::string::npos);
}

DLLHOST_TEST(WithoutASoundDeviceTheMusicIsUnavailable) {
  GameImage game(Build::Steam);
  WriteText(HostFolder() + "/Quorlatine.ini", "[Quorlatine]\r\nBPM=120\r\n");
  WriteText(HostFolder() + "/QuorlatineMusic.mp3", "ID3");
  LoadPlugin();
  game.RunFrame({});
  AdvanceTickMs(20);
  game.RunFrame({});
  // Only the open reaches MCI; it fails with 306, the error the log line reports.
  CHECK_EQ(MciLog().size(), size_t{1});
  const std::string log = ReadText(HostFolder() + "/Quorlatine.log");
  CHECK(LogHas(log, "music unavailable MCI error=306; visual fallback active; set MusicFile and reload (F7, or F11 "
                    "menu in VC:MP)"));
}

DLLHOST_TEST(TheMusicToolStartsHiddenAndItsExitReloads) {
  GameImage game(Build::Steam);
  WriteText(HostFolder() + "/Quorlatine.ini", "[Quorlatine]\r\nMusicSourceFile=my source.flac\r\n");
  WriteText(HostFolder() + "/QuorlatineMusic.exe", "MZ");
  WriteText(HostFolder() + "/my source.flac", "fLaC");
  SetChildProcesses(true);
  LoadPlugin();

  game.RunFrame({});
  REQUIRE_EQ(ChildStarts().size(), size_t{1});
  const ChildStart& c = ChildStarts()[0];
  const std::string folder = WindowsPathOf(HostFolder());
  CHECK_EQ(c.application, folder + "\\QuorlatineMusic.exe");
  // Every path is quoted, including the source with its space; the scripts folder has no trailing
  // backslash, unlike the working directory checked next.
  CHECK_EQ(c.commandLine, "\"" + folder + "\\QuorlatineMusic.exe\" --scripts-dir \"" + folder +
                              "\" --quiet --if-changed --source \"" + folder + "\\my source.flac\"");
  CHECK_EQ(c.directory, folder + "\\");
  CHECK(!c.inheritHandles);
  CHECK_EQ(c.creationFlags, 0x08000000u);  // CREATE_NO_WINDOW
  CHECK_EQ(c.startupFlags, 1u);            // STARTF_USESHOWWINDOW
  CHECK_EQ(c.showWindow, uint16_t{0});     // SW_HIDE
  // The DLL grants the hidden child no right to take the foreground.
  CHECK(ForegroundGrants().empty());

  AdvanceTickMs(20);
  game.RunFrame({});
  // The exit is seen on the next frame, which logs the reload; the start count staying at 1 shows
  // no second run was started.
  EndLatestChild(0);
  AdvanceTickMs(20);
  game.RunFrame({});
  const std::string log = ReadText(HostFolder() + "/Quorlatine.log");
  CHECK(LogHas(log, "checking selected music file in background"));
  CHECK(LogHas(log, "local music import/check completed; reloading track profile"));
  CHECK_EQ(ChildStarts().size(), size_t{1});
}

// A tool that ends with 259, the code a running process reports: its end is
// seen all the same, and the next change of the source starts the next run.
DLLHOST_TEST(AToolThatExitsWith259DoesNotHoldBackTheNextImport) {
  GameImage game(Build::Steam);
  WriteText(HostFolder() + "/Quorlatine.ini", "[Quorlatine]\r\nMusicSourceFile=my source.flac\r\n");
  WriteText(HostFolder() + "/QuorlatineMusic.exe", "MZ");
  WriteText(HostFolder() + "/my source.flac", "fLaC");
  SetChildProcesses(true);
  LoadPlugin();

  game.RunFrame({});
  REQUIRE_EQ(ChildStarts().size(), size_t{1});
  EndLatestChild(259);
  AdvanceTickMs(20);
  game.RunFrame({});
  CHECK(LogHas(ReadText(HostFolder() + "/Quorlatine.log"),
               "music import failed; see QuorlatineImportStatus.json; previous profile retained"));

  // Changing the content and length of the source, then waiting 6000 ms, makes the next frame
  // start a second run of the tool.
  WriteText(HostFolder() + "/my source.flac", "fLaC, longer now");
  AdvanceTickMs(6000);
  game.RunFrame({});
  CHECK_EQ(ChildStarts().size(), size_t{2});
  CHECK(LogHas(ReadText(HostFolder() + "/Quorlatine.log"), "source music changed; rebuilding local track profile"));
}
