// The music tool's command line reaches a real program as exactly the
// arguments the plug-in meant, however hostile the paths in it.
#include <string>
#include <vector>

#include "beat/music_player.h"
#include "beat/music_tool.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/conformance/conformance.h"
#include "tests/conformance/world.h"

using namespace beat;

namespace {

// Splits on '\n' only, keeping any '\r': "a\nb\n" gives "a" and "b" with no empty last entry,
// "a\n\nb" keeps an empty middle entry, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

TEST(ProcessConformance, MusicToolReceivesItsArguments) {
  conformance::TempFolder temp;
  ASSERT_TRUE(temp.Made());
  // The plug-in folder of a player whose game lies under a name no narrow
  // code page holds.
  const std::wstring folderNoSeparator = temp / L"Vice City (x86) \u00fc \u65e5\u672c";
  ASSERT_TRUE(conformance::MakeFolder(folderNoSeparator));
  // The command takes the folder with a trailing separator, while the expected output lines name
  // it without one.
  const std::wstring folder = folderNoSeparator + conformance::kSeparator;
  const std::wstring program = folder + kMusicToolFileName;
  ASSERT_TRUE(conformance::PlaceEchoProgram(program));

  // Background cases pass a source file; the one foreground case, the picker, passes the game
  // window and process id instead.
  const struct {
    const char* what;
    bool background;
    std::wstring source;
  } cases[] = {
      {"ordinary source", true, L"D:\\My Music\\track.flac"},
      {"quote and new flags in the source", true, L"x.mp3\" --scripts-dir \"C:\\evil"},
      {"backslash before a quote", true, L"C:\\x\\\" --evil"},
      {"source ending in backslashes", true, L"C:\\music\\\\"},
      {"only a quote", true, L"\""},
      {"many quotes and backslashes", true, L"\\\\\"\\\"\"\\"},
      {"empty source", true, L""},
      {"blanks and tabs", true, L"  a\tb  "},
      {"shell characters", true, L"a & calc.exe | b > c ^ %PATH% `x`"},
      {"non-ASCII source", true, L"C:\\M\u00fcsic\\\u65e5\u672c \u0416.mp3"},
      {"the picker", false, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MusicToolCommand command;
    command.program = program;
    command.folder = folder;
    command.background = c.background;
    command.sourceFile = c.source;
    if (!c.background) {
      command.passGameWindow = true;
      // 0x000A0F2C is 659244 in decimal, the string expected on the line after --game-window.
      command.gameWindow = 0x000A0F2C;
      command.gamePid = 4242;
    }
    const auto line = BuildMusicToolCommandLine(command);
    ASSERT_TRUE(line.has_value());

    platform::ProcessLaunch launch;
    launch.application = program;
    launch.commandLine = *line;
    launch.workingDirectory = folder;
    void* process = nullptr;
    uint32_t processId = 0;
    ASSERT_TRUE(platform::StartProcess(launch, process, processId));
    ASSERT_NE(process, nullptr);
    EXPECT_NE(processId, 0u);
    // The wait, the exit-code query and the handle close all happen before any ASSERT, so a
    // failing case still closes its process handle.
    const bool ended = conformance::AwaitChild(process);
    // Starts at kProcessStillActive so a failed query cannot leave a count that matches by chance.
    uint32_t exitCode = platform::kProcessStillActive;
    const bool queried = platform::QueryProcessExitCode(process, exitCode);
    platform::CloseProcessHandle(process);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(queried);

    // For the ordinary source this lists 8 entries: the folder, --scripts-dir, the folder,
    // --quiet, --if-changed, --source and the path, so the exit code must be 7.
    std::vector<std::string> expected = {platform::Utf8FromWide(folderNoSeparator), "--scripts-dir",
                                         platform::Utf8FromWide(folderNoSeparator)};
    if (c.background) {
      for (const char* flag : {"--quiet", "--if-changed", "--source"}) expected.push_back(flag);
      expected.push_back(platform::Utf8FromWide(c.source));
    } else {
      for (const char* word : {"--game-window", "659244", "--game-pid", "4242"}) expected.push_back(word);
    }
    // The echo program ends with the number of its arguments, which is every expected entry after
    // the first.
    EXPECT_EQ(exitCode, expected.size() - 1);
    std::string received;
    // The file is read from the folder, which is also the child's working directory.
    ASSERT_TRUE(platform::ReadWholeFile(folder + L"received.txt", received));
    const std::vector<std::string> got = Lines(received);
    ASSERT_EQ(got.size(), expected.size()) << received;
    // Each argument is compared as UTF-8, so quotes, backslashes, blanks and non-ASCII text must
    // come through the command line unchanged.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "line " << i;
  }
}

// The end of a child is told by a wait that never blocks, not by its exit
// code: a program may end with 259, the code a running one reports.
TEST(ProcessConformance, EndIsSeenByTheWaitEvenForExitCode259) {
  conformance::TempFolder temp;
  ASSERT_TRUE(temp.Made());
  const std::wstring program = temp / kMusicToolFileName;
  ASSERT_TRUE(conformance::PlaceEchoProgram(program));
  const std::wstring hold = temp / L"hold.txt";
  // The child is held while this empty file exists; replacing it with released.txt lets the child
  // end.
  ASSERT_TRUE(platform::WriteWholeFile(hold, "", 0));

  // The echo program ends with the number of its arguments.
  platform::ProcessLaunch launch;
  launch.application = program;
  launch.commandLine = L"\"" + program + L"\"";
  // 259 arguments make the exit code 259, the same number QueryProcessExitCode gives for a child
  // that is still running.
  for (int i = 0; i < 259; ++i) launch.commandLine += L" x";
  launch.workingDirectory = temp.Path();
  void* process = nullptr;
  uint32_t processId = 0;
  ASSERT_TRUE(platform::StartProcess(launch, process, processId));

  // Held: it runs, and its exit code reads STILL_ACTIVE.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(platform::PollProcessEnd(process), platform::ProcessRun::Running);
  uint32_t code = 0;
  EXPECT_TRUE(platform::QueryProcessExitCode(process, code));
  EXPECT_EQ(code, platform::kProcessStillActive);

  const bool released = platform::ReplaceFileWith(hold, temp / L"released.txt");
  // The && skips the wait when the release failed, since the child would then never end.
  const bool ended = released && conformance::AwaitChild(process);
  const platform::ProcessRun run = platform::PollProcessEnd(process);
  code = 0;
  const bool queried = platform::QueryProcessExitCode(process, code);
  // The handle is closed before the asserts, so no assertion failure leaves it open.
  platform::CloseProcessHandle(process);
  ASSERT_TRUE(released);
  ASSERT_TRUE(ended);
  EXPECT_EQ(run, platform::ProcessRun::Ended);
  EXPECT_TRUE(queried);
  EXPECT_EQ(code, 259u);

  // A handle that names no process cannot be waited on.
  EXPECT_EQ(platform::PollProcessEnd(nullptr), platform::ProcessRun::Failed);
}

TEST(ProcessConformance, NothingStartsWithoutProgramOrFolder) {
  conformance::TempFolder temp;
  ASSERT_TRUE(temp.Made());
  const std::wstring program = temp / kMusicToolFileName;
  const struct {
    const char* what;
    bool placeProgram;
    std::wstring application;
    std::wstring workingDirectory;
  } cases[] = {
      {"missing program", false, program, temp.Path()},
      {"a folder as the program", false, temp.Path().substr(0, temp.Path().size() - 1), temp.Path()},
      {"missing working folder", true, program, temp / L"gone" + conformance::kSeparator},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the last case places the program, so the first two run while no file exists at the
    // program path.
    if (c.placeProgram) {
      ASSERT_TRUE(conformance::PlaceEchoProgram(program));
    }
    platform::ProcessLaunch launch;
    launch.application = c.application;
    launch.commandLine = L"\"" + c.application + L"\"";
    launch.workingDirectory = c.workingDirectory;
    void* process = nullptr;
    uint32_t processId = 0;
    // The working folder in the third case is never made, so the start must fail even though the
    // program exists.
    EXPECT_FALSE(platform::StartProcess(launch, process, processId));
  }
}

}  // namespace
