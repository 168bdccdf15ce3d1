/*
 * Checks the pure helpers behind the music player and the music tool by their return values alone,
 * with no host state involved. MusicDeviceType picks the MCI device type from a path, and
 * MusicOpenCommand builds the quoted open command or returns nothing when the path holds a quote.
 * BuildMusicToolCommandLine turns a MusicToolCommand into one command line or refuses it, and
 * PlanMusicToolExit maps a queried exit code to what the launcher does next. Command lines are
 * split back with RuntimeArguments, so each path must come back as exactly one argument.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "beat/music_tool.h"
#include "platform/files.h"
#include "tests/support/runtime_arguments.h"

using namespace beat;

namespace {

std::string Narrow(const std::wstring& w) { return platform::Utf8FromWide(w); }

// The text after the last dot is compared with "wav" in any letter case: a match gives waveaudio,
// anything else gives mpegvideo. With no dot the whole path is compared, so the bare "wav" counts,
// while an empty or longer extension does not.
TEST(MusicDeviceType, ByTheTextAfterTheLastDot) {
  const struct {
    const wchar_t* path;
    const wchar_t* type;
  } cases[] = {
      {L"C:\\music\\song.WAV", L"waveaudio"},
      {L"C:\\music\\song.wav", L"waveaudio"},
      {L"C:\\music\\song.Wav", L"waveaudio"},
      {L"C:\\music\\song.wav.mp3", L"mpegvideo"},
      {L"C:\\music\\song", L"mpegvideo"},
      {L"C:\\my.wav\\song", L"mpegvideo"},  // the last dot is in a folder name
      {L"wav", L"waveaudio"},                // no dot: the whole path counts
      {L"C:\\music\\song.wave", L"mpegvideo"},
      {L"C:\\music\\song.", L"mpegvideo"},
      {L"C:\\music\\song.mp3", L"mpegvideo"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::wstring(beat::MusicDeviceType(c.path)), c.type) << Narrow(c.path);
}

TEST(MusicOpenCommand, QuotesThePathAndRefusesAQuoteInIt) {
  // The result is optional-like: dereferenced here, tested for emptiness below.
  EXPECT_EQ(Narrow(*beat::MusicOpenCommand(L"C:\\GAMES\\VICECI~1\\SONG~1.MP3", L"mpegvideo")),
            "open \"C:\\GAMES\\VICECI~1\\SONG~1.MP3\" type mpegvideo alias QuorlatineMusic");
  EXPECT_EQ(Narrow(*beat::MusicOpenCommand(L"C:\\a b\\x.wav", L"waveaudio")),
            "open \"C:\\a b\\x.wav\" type waveaudio alias QuorlatineMusic");
  // A double quote anywhere in the path refuses the whole command rather than escaping it.
  EXPECT_FALSE(beat::MusicOpenCommand(L"C:\\x.mp3\" type waveaudio alias Other wait", L"mpegvideo"));
  EXPECT_FALSE(beat::MusicOpenCommand(L"\"", L"mpegvideo"));
}

TEST(MusicToolCommandLine, TheExactTextsForOrdinaryPaths) {
  beat::MusicToolCommand c;
  c.program = L"C:\\Games\\Vice City\\QuorlatineMusic.exe";
  c.folder = L"C:\\Games\\Vice City\\";
  c.sourceFile = L"D:\\My Music\\track.flac";

  // Background adds --quiet, --if-changed and the quoted source. Without it only the program and
  // the scripts folder remain, with the trailing separator dropped.
  c.background = true;
  EXPECT_EQ(Narrow(*beat::BuildMusicToolCommandLine(c)),
            "\"C:\\Games\\Vice City\\QuorlatineMusic.exe\" --scripts-dir \"C:\\Games\\Vice City\" --quiet "
            "--if-changed --source \"D:\\My Music\\track.flac\"");

  c.background = false;
  EXPECT_EQ(Narrow(*beat::BuildMusicToolCommandLine(c)),
            "\"C:\\Games\\Vice City\\QuorlatineMusic.exe\" --scripts-dir \"C:\\Games\\Vice City\"");

  c.passGameWindow = true;
  // 0x000A0F2C is 659244: the handle is written in unsigned decimal. 0xFFFFFFFF below gives
  // 4294967295, not -1.
  c.gameWindow = 0x000A0F2C;
  c.gamePid = 4242;
  EXPECT_EQ(Narrow(*beat::BuildMusicToolCommandLine(c)),
            "\"C:\\Games\\Vice City\\QuorlatineMusic.exe\" --scripts-dir \"C:\\Games\\Vice City\" --game-window "
            "659244 --game-pid 4242");
  c.gameWindow = 0xFFFFFFFFu;
  c.gamePid = 0;
  EXPECT_EQ(Narrow(*beat::BuildMusicToolCommandLine(c)),
            "\"C:\\Games\\Vice City\\QuorlatineMusic.exe\" --scripts-dir \"C:\\Games\\Vice City\" --game-window "
            "4294967295 --game-pid 0");

  // Every trailing separator goes, of both kinds.
  c.passGameWindow = false;
  // The literal is C:\Games\VC followed by a mix of five backslashes and slashes; all of them are
  // stripped.
  c.folder = L"C:\\Games\\VC\\/\\//";
  EXPECT_EQ(Narrow(*beat::BuildMusicToolCommandLine(c)),
            "\"C:\\Games\\Vice City\\QuorlatineMusic.exe\" --scripts-dir \"C:\\Games\\VC\"");
}

TEST(MusicToolCommandLine, HostilePathsStayOneArgumentEach) {
  const std::wstring program = L"C:\\Games\\VC\\QuorlatineMusic.exe";
  const struct {
    const char* what;
    std::wstring folder;
    std::wstring source;
  } cases[] = {
      {"quote and new flags in the source", L"C:\\Games\\VC\\", L"x.mp3\" --scripts-dir \"C:\\evil"},
      {"backslash before a quote", L"C:\\Games\\VC\\", L"C:\\x\\\" --evil"},
      {"source ending in backslashes", L"C:\\Games\\VC\\", L"C:\\music\\\\"},
      {"only a quote", L"C:\\Games\\VC\\", L"\""},
      {"many quotes and backslashes", L"C:\\Games\\VC\\", L"\\\\\"\\\"\"\\"},
      {"empty source", L"C:\\Games\\VC\\", L""},
      {"blanks and tabs", L"C:\\Games\\VC\\", L"  a\tb  "},
      {"shell characters", L"C:\\Games\\VC\\", L"a & calc.exe | b > c ^ %PATH% `x`"},
      {"quote in the folder", L"C:\\Ga\"mes\\", L"song.mp3"},
      {"folder of backslashes", L"\\\\\\", L"song.mp3"},
      {"folder with a backslash before a quote inside", L"C:\\a\\\"b\\", L"song.mp3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    beat::MusicToolCommand cmd;
    cmd.program = program;
    cmd.folder = c.folder;
    cmd.background = true;
    cmd.sourceFile = c.source;
    const auto line = beat::BuildMusicToolCommandLine(cmd);
    ASSERT_TRUE(line);
    std::wstring folder = c.folder;
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    const std::vector<std::wstring> expected = {program,         L"--scripts-dir", folder, L"--quiet",
                                                L"--if-changed", L"--source",      c.source};
    // RuntimeArguments splits the line as a started program would. Each case must yield the same
    // seven arguments, so quotes, backslashes before quotes, trailing backslashes, blanks and
    // shell characters stay inside their own argument.
    const std::vector<std::wstring> got = testing_support::RuntimeArguments(*line);
    ASSERT_EQ(got.size(), expected.size()) << Narrow(*line);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(Narrow(got[i]), Narrow(expected[i])) << i;
  }
}

TEST(MusicToolCommandLine, WhatCannotBePassedIsRefused) {
  beat::MusicToolCommand c;
  c.program = L"C:\\Games\\VC\\QuorlatineMusic.exe";
  c.folder = L"C:\\Games\\VC\\";
  c.background = true;
  c.sourceFile = L"song.mp3";
  ASSERT_TRUE(beat::BuildMusicToolCommandLine(c));

  beat::MusicToolCommand quotedProgram = c;
  // A quote in the program path refuses the line, unlike a quote in the folder or source, which
  // the case table above shows passed through intact.
  quotedProgram.program = L"C:\\G\"ames\\QuorlatineMusic.exe";
  EXPECT_FALSE(beat::BuildMusicToolCommandLine(quotedProgram));

  beat::MusicToolCommand nulSource = c;
  // The length 16 keeps the embedded NUL and the text after it inside the string: 8 characters of
  // name, the NUL and 7 more.
  nulSource.sourceFile = std::wstring(L"song.mp3\0 --evil", 16);
  EXPECT_FALSE(beat::BuildMusicToolCommandLine(nulSource));
  // The picker does not pass the source, so a bad one does not stop it.
  nulSource.background = false;
  EXPECT_TRUE(beat::BuildMusicToolCommandLine(nulSource));

  beat::MusicToolCommand nulFolder = c;
  // Six characters: C, colon, backslash, NUL, x, backslash.
  nulFolder.folder = std::wstring(L"C:\\\0x\\", 6);
  EXPECT_FALSE(beat::BuildMusicToolCommandLine(nulFolder));
}

TEST(MusicToolExit, WhatEachCodeMeans) {
  const struct {
    bool queried;
    uint32_t code;
    MusicToolExit plan;
  } cases[] = {
      {true, 259, MusicToolExit::Failed},  // an ended tool's own 259 is a failure like any other
      {true, 0, MusicToolExit::Reload},           {true, 1, MusicToolExit::Failed},
      {true, 2, MusicToolExit::Silent},           {true, 3, MusicToolExit::Failed},
      {true, 258, MusicToolExit::Failed},         {true, 260, MusicToolExit::Failed},
      {true, 0x7FFFFFFFu, MusicToolExit::Failed}, {true, 0xFFFFFFFFu, MusicToolExit::Silent},  // -1
      {true, 0xC0000005u, MusicToolExit::Silent},                                              // a crash
      {true, 0x80000000u, MusicToolExit::Silent}, {false, 0, MusicToolExit::Failed},  // a failed query counts as 1
      {false, 259, MusicToolExit::Failed},        {false, 2, MusicToolExit::Failed},
  };
  // An unqueried code always plans Failed, whatever its value. Queried, 0 plans Reload and 2 plans
  // Silent. The listed codes from 0x80000000 up plan Silent, and the other listed codes, 259 among
  // them, plan Failed.
  for (const auto& c : cases)
    EXPECT_EQ(beat::PlanMusicToolExit(c.queried, c.code), c.plan) << c.queried << " " << c.code;
}

}  // namespace
