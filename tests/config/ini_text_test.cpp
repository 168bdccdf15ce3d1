/*
 * Tests an INI text reader and writer on in-memory text, then the file calls built on them. The
 * table tests fix the lookup rules: names match without regard to case, the first section and the
 * first key of a name win, and blanks are trimmed. They also cover quote stripping, the unsigned
 * conversion, and writes that change one line and read back. The IniFile tests put kUserIni in a
 * temporary plugin folder and go through the path-based reads and writes. Those tests cover
 * defaults, capacity cuts and file creation.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/ini_text.h"
#include "platform/ini.h"
#include "tests/config/temp_folder.h"
#include "tests/support/ini_read_cases.h"
#include "tests/support/ini_write_cases.h"

using platform::IniFindValue;
using platform::IniParseUnsigned;
using platform::IniSetValue;

namespace {

// Shared by the lookup and file tests. It mixes CRLF and LF endings and has a second section named
// "djclock" in another case. It also has a key with no '=', a commented-out key, blanks inside
// brackets, a key repeated in another case, and an empty value.
const char kUserIni[] =
    "; Quorlatine settings\r\n"
    "[Quorlatine]\r\n"
    "BPM = 128\r\n"
    "  amplitude=0.3  \r\n"
    "Unknown=keep me\r\n"
    "\r\n"
    "[DJClock]\r\n"
    "Deck=\"deck B\"\r\n"
    "BindAddress='0.0.0.0'\r\n"
    "AllowedSender=\"10.0.0.2\r\n"
    "Port\r\n"
    "; Port=9999\r\n"
    "[djclock]\r\n"
    "TimeoutMs=4000\r\n"
    "[ Club ]\r\n"
    "Enabled=1\r\n"
    "[Net]\n"
    "BridgeHost=first\n"
    "bridgehost=second\n"
    "BridgePort=\n";

// Each case pins one lookup rule. A nullopt means the section or key is absent, the line has no
// '=', or the key sits only in a later section of the same name, as TimeoutMs does.
TEST(IniText, FindsKeysAsTheSystemDoes) {
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  } cases[] = {
      {"Quorlatine", "BPM", "128"},              // blanks around '=' dropped
      {"QUORLATINE", "Amplitude", "0.3"},       // names without regard to case, line trimmed
      {"Quorlatine", "Unknown", "keep me"},
      {"Quorlatine", "Missing", std::nullopt},
      {"DJClock", "Deck", "\"deck B\""},        // quotes stay in the raw value
      {"DJClock", "Port", std::nullopt},        // a key without '=' has no value
      {"DJClock", "TimeoutMs", std::nullopt},   // only the first section of a name counts
      {"Club", "Enabled", "1"},                 // blanks inside the brackets are ignored
      {" Club ", "Enabled", "1"},               // and around the asked name
      {"Net", "BridgeHost", "first"},           // the first key of a name wins
      {"Net", "BridgePort", ""},                // present and empty
      {"Missing", "BPM", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IniFindValue(kUserIni, c.section, c.key), c.value) << c.section << "/" << c.key;
  }
}

TEST(IniText, LineEndsMarksAndNames) {
  // A byte order mark, LF-only lines, keys before any section, a NUL inside a name.
  std::string text = "\xEF\xBB\xBFTop=1\n[A]\nK=v\n[B]x\nK2=w\n";
  EXPECT_EQ(IniFindValue(text, "A", "K"), "v");
  EXPECT_EQ(IniFindValue(text, "A", "Top"), std::nullopt);
  EXPECT_EQ(IniFindValue(text, "B", "K2"), "w");  // text after the ']' is ignored
  // The length 11 is given explicitly so the embedded NUL stays in the text. The key name then
  // ends at the NUL and is found as "Ke".
  std::string nul("[S]\nKe\0y=1\n", 11);
  EXPECT_EQ(IniFindValue(nul, "S", "Ke"), "1");
  EXPECT_EQ(IniFindValue("[S]\nK=a\0b\n", "S", "K"), "a");
  // A header without ']' is a key line, not a section.
  EXPECT_EQ(IniFindValue("[S\nK=1\n", "S", "K"), std::nullopt);
}

// Integer cases pass 7 as the default. A string case whose key is absent compares as "dflt", so
// the shared table can hold an expectation for missing keys too.
TEST(IniText, ReadsTheSharedCases) {
  for (const testing_support::IniReadCase& c : testing_support::kIniReadCases) {
    SCOPED_TRACE(c.name);
    if (c.integer) {
      EXPECT_EQ(platform::IniIntOf(c.text, c.section, c.key, 7), c.intValue);
    } else {
      const std::optional<std::string> raw = IniFindValue(c.text, c.section, c.key);
      EXPECT_EQ(raw ? platform::IniStripQuotes(*raw) : "dflt", c.value);
    }
  }
}

TEST(IniText, QuotesAsTheStringReadStripsThem) {
  struct Case {
    const char* raw;
    const char* out;
  } cases[] = {{"\"a b\"", "a b"}, {"'x'", "x"}, {"\"x'", "\"x'"}, {"\"", "\""},
               {"\"\"", ""},       {"'", "'"},   {"a\"", "a\""},   {"\"C:\\music\\a.mp3\"", "C:\\music\\a.mp3"}};
  for (const auto& c : cases) EXPECT_EQ(platform::IniStripQuotes(c.raw), c.out) << c.raw;
}

// The conversion reads leading digits only and wraps modulo 2^32, so 99999999999 - 23 × 4294967296
// = 1215752191. It accepts lowercase 0x, 0b and 0o prefixes, while "0X1F" stops after the 0. A
// blank between the sign and the digits gives 0.
TEST(IniText, IntegerConversionQuirks) {
  struct Case {
    const char* text;
    uint32_t value;
  } cases[] = {
      {"4460", 4460},          {"12abc", 12},          {"abc", 0},           {"-1", 0xFFFFFFFFu},
      {"-4460", 0u - 4460u},   {"+7", 7},              {"0x1F", 31},         {"0b101", 5},
      {"0o17", 15},            {"0X1F", 0},            {"1.9", 1},           {"4294967296", 0},
      {"99999999999", 1215752191u},  {"\x01 5", 5},    {"- 5", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(IniParseUnsigned(c.text), c.value) << c.text;
}

// Each write case is checked twice: once for the exact text it produces, and once by reading the
// key back and getting "V".
TEST(IniText, WriteChangesOnlyItsLine) {
  const auto& cases = testing_support::kIniWriteCases;
  for (const auto& c : cases) {
    EXPECT_EQ(IniSetValue(c.before, c.section, c.key, "V"), c.after) << c.name;
    EXPECT_EQ(IniFindValue(IniSetValue(c.before, c.section, c.key, "V"), c.section, c.key), "V") << c.name;
  }
}

TEST(IniFile, ReadsThroughThePlatformCalls) {
  TempPluginFolder folder;
  folder.WriteIni(kUserIni);
  const std::wstring path = folder.WideIniPath();
  EXPECT_EQ(platform::IniReadInt(path, "Quorlatine", "BPM", 5), 128u);
  // An empty value makes the integer read return its default. The text read of the same key
  // returns "" instead, as the BridgePort text read below shows.
  EXPECT_EQ(platform::IniReadInt(path, "Net", "BridgePort", 77), 77u);  // empty value: the default
  // A value with no digits reads as 0, not as the default.
  EXPECT_EQ(platform::IniReadInt(path, "Quorlatine", "Unknown", 77), 0u);  // no digits: 0
  // The default -3 passes through as an unsigned value, so it comes back wrapped.
  EXPECT_EQ(platform::IniReadInt(path, "Nope", "X", -3), 0u - 3u);
  EXPECT_EQ(platform::IniReadText(path, "DJClock", "Deck", "master", 32), "deck B");
  EXPECT_EQ(platform::IniReadText(path, "DJClock", "BindAddress", "", 64), "0.0.0.0");
  // The opening quote has no matching close, so it is kept.
  EXPECT_EQ(platform::IniReadText(path, "DJClock", "AllowedSender", "", 64), "\"10.0.0.2");
  EXPECT_EQ(platform::IniReadText(path, "DJClock", "Port", "dflt", 64), "dflt");
  // With capacity 5, one slot goes to the terminator, so only the 4 characters "keep" fit.
  EXPECT_EQ(platform::IniReadText(path, "Quorlatine", "Unknown", "", 5), "keep");  // capacity counts the terminator
  EXPECT_EQ(platform::IniReadText(path, "Quorlatine", "Unknown", "", 0), "");
  EXPECT_EQ(platform::IniReadText(path, "Net", "BridgePort", "dflt", 8), "");
  // The wide default is cut to the capacity as well: 4 slots hold 3 characters and the terminator.
  EXPECT_EQ(platform::IniReadWideText(path, "Nope", "X", L"d\u00e9faut", 4), L"d\u00e9f");
  // An integer value goes through a 30-character string read first.
  folder.WriteIni("[S]\nN=" + std::string(28, '0') + "12\nM=\"42\"\n");
  // The value is 28 zeros followed by "12", which is 30 characters. The string read keeps only 29
  // of them, so the last '2' is lost and the number reads as 1.
  EXPECT_EQ(platform::IniReadInt(path, "S", "N", 0), 1u);
  // The quotes are stripped before the integer conversion, so "\"42\"" gives 42.
  EXPECT_EQ(platform::IniReadInt(path, "S", "M", 0), 42u);
  // Missing file and empty path read defaults; an empty path writes nothing.
  EXPECT_EQ(platform::IniReadInt(folder.WidePath() + L"none.ini", "S", "N", 9), 9u);
  EXPECT_EQ(platform::IniReadText(L"", "S", "M", "d", 8), "d");
  EXPECT_FALSE(platform::IniWriteText(L"", "S", "M", "1"));
}

TEST(IniFile, WriteCreatesAndPreserves) {
  TempPluginFolder folder;
  const std::wstring path = folder.WideIniPath();
  // The file does not exist yet, so the write creates the section header and the key, each line
  // ending in CRLF.
  ASSERT_TRUE(platform::IniWriteText(path, "Quorlatine", "BPM", "140.0000"));
  EXPECT_EQ(folder.ReadIni(), "[Quorlatine]\r\nBPM=140.0000\r\n");
  folder.WriteIni(kUserIni);
  ASSERT_TRUE(platform::IniWriteText(path, "DJClock", "Port", "5000"));
  std::string expected = kUserIni;
  // Only "Port" (4 characters) becomes "Port=5000". The commented "; Port=9999" line, the later
  // [djclock] section and every other byte stay as they were.
  expected.replace(expected.find("Port\r\n"), 4, "Port=5000");
  EXPECT_EQ(folder.ReadIni(), expected);
  EXPECT_FALSE(platform::IniWriteText(folder.WidePath() + L"no/such/dir.ini", "S", "K", "1"));
}

}  // namespace
