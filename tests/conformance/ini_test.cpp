// The private-profile INI calls as the configuration uses them: the host's
// engine must read and write what the system's own functions do.
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/ini.h"
#include "tests/conformance/conformance.h"
#include "tests/conformance/world.h"
#include "tests/support/ini_read_cases.h"
#include "tests/support/ini_write_cases.h"

namespace {

using conformance::TempFolder;

const char kUserIni[] =
    "; Quorlatine settings\r\n"
    "[Quorlatine]\r\n"
    "BPM = 128\r\n"
    "  amplitude=0.3  \r\n"
    "Unknown=keep me\r\n"
    "Tail=5000 ; not a comment\r\n"
    "\r\n"
    "[DJClock]\r\n"
    "Deck=\"deck B\"\r\n"
    "Padded=\" a \"\r\n"
    "BindAddress='0.0.0.0'\r\n"
    "AllowedSender=\"10.0.0.2\r\n"
    "Port\r\n"
    "; Port=9999\r\n"
    "[djclock]\r\n"
    "TimeoutMs=4000\r\n"
    "[ Club\t]\r\n"
    "Enabled=1\r\n"
    "[Net]\n"
    "BridgeHost=first\n"
    "bridgehost=second\n"
    "Bridge Name=two words\n"
    "BridgePort=\n";

bool WriteText(const std::wstring& path, const std::string& text) {
  return platform::WriteWholeFile(path, text.data(), text.size());
}

bool SameName(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string ReadText(const std::wstring& path) {
  std::string out;
  platform::ReadWholeFile(path, out);
  return out;
}

TEST(IniConformance, TextReads) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring path = folder / L"Quorlatine.ini";
  ASSERT_TRUE(WriteText(path, kUserIni));
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    size_t capacity;
    const char* expected;
  } cases[] = {
      {"Quorlatine", "BPM", "", 64, "128"},               // blanks around '=' dropped
      {"QUORLATINE", "Amplitude", "", 64, "0.3"},         // names without regard to case, line trimmed
      {"Quorlatine", " BPM ", "", 64, "128"},             // the asked name is trimmed
      {"Quorlatine", "Tail", "", 64, "5000 ; not a comment"},
      {"Quorlatine", "Missing", "dflt", 64, "dflt"},
      {"Quorlatine", "Missing", "dflt  ", 64, "dflt"},    // trailing blanks of a default go
      {"Quorlatine", "Missing", "", 64, ""},
      {"Quorlatine", "Unknown", "", 5, "keep"},           // the capacity counts the terminator
      {"Quorlatine", "Unknown", "", 1, ""},
      {"Quorlatine", "Unknown", "", 0, ""},
      {"Quorlatine", "Missing", "default", 4, "def"},     // a default is cut the same way
      {"DJClock", "Deck", "master", 32, "deck B"},        // matching quotes go
      {"DJClock", "Padded", "", 32, " a "},               // and only the quotes
      {"DJClock", "BindAddress", "", 64, "0.0.0.0"},
      {"DJClock", "AllowedSender", "", 64, "\"10.0.0.2"},  // an unmatched quote stays
      {"DJClock", "Port", "dflt", 64, "dflt"},            // a key without '=' reads as missing
      {"DJClock", "; Port", "dflt", 64, "9999"},          // a comment is a key of its own name
      {"DJClock", "TimeoutMs", "none", 64, "none"},       // only the first section of a name counts
      {"Club", "Enabled", "none", 64, "1"},               // blanks inside the brackets are ignored
      {" Club ", "Enabled", "none", 64, "1"},             // and around the asked section
      {"Net", "BridgeHost", "", 64, "first"},             // the first key of a name wins
      {"Net", "Bridge Name", "", 64, "two words"},
      {"Net", "BridgePort", "dflt", 64, ""},              // present and empty
      {"Missing", "BPM", "none", 64, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key + " capacity " + std::to_string(c.capacity));
    EXPECT_EQ(platform::IniReadText(path, c.section, c.key, c.def, c.capacity), c.expected);
  }
  EXPECT_EQ(platform::IniReadWideText(path, "DJClock", "Deck", L"", 32), L"deck B");
  EXPECT_EQ(platform::IniReadWideText(path, "Nope", "X", L"d\u00e9faut", 4), L"d\u00e9f");
  EXPECT_EQ(platform::IniReadWideText(path, "Nope", "X", L"d\u00e9faut", 0), L"");
}

TEST(IniConformance, IntegerReads) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring path = folder / L"Quorlatine.ini";
  struct Case {
    const char* text;
    uint32_t value;
  } cases[] = {
      {"4460", 4460},
      {"12abc", 12},
      {"abc", 0},
      {"-1", 0xFFFFFFFFu},
      {"-4460", 0u - 4460u},
      {"+7", 7},
      {"0x1F", 31},
      {"0b101", 5},
      {"0o17", 15},
      {"0X1F", 0},
      {"1.9", 1},
      {"4294967296", 0},
      {"99999999999", 1215752191u},
      {"- 5", 0},
      {"\"42\"", 42},  // the quotes go before the number is read
      {"'0x10'", 16},
      // The number goes through a string read of 30 characters.
      {"000000000000000000000000000012", 1},
  };
  std::string text = "[S]\r\n";
  for (size_t i = 0; i < std::size(cases); ++i) text += "K" + std::to_string(i) + "=" + cases[i].text + "\r\n";
  text += "Empty=\r\nNoValue\r\n";
  ASSERT_TRUE(WriteText(path, text));
  // The read of another program's INI file (wndmode.ini) answers as the
  // system's own read does.
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].text);
    const std::string key = "K" + std::to_string(i);
    EXPECT_EQ(platform::IniReadInt(path, "S", key.c_str(), 77), cases[i].value);
    EXPECT_EQ(platform::IniReadIntFromOutsideFile(path, "s", key.c_str(), 77), cases[i].value);
  }
  for (auto read : {&platform::IniReadInt, &platform::IniReadIntFromOutsideFile}) {
    EXPECT_EQ(read(path, "S", "Empty", 77), 77u);  // an empty value reads the default
    EXPECT_EQ(read(path, "S", "NoValue", 77), 77u);
    EXPECT_EQ(read(path, "S", "Missing", -3), 0u - 3u);
    EXPECT_EQ(read(folder / L"none.ini", "S", "K0", 9), 9u);
    EXPECT_EQ(read(L"", "S", "K0", 9), 9u);
  }
}

TEST(IniConformance, AnotherProgramsIniFile) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring path = folder / L"wndmode.ini";
  const std::string text = "[WINDOWMODE]\r\nUseWindowMode=1\r\nBorder = 0\r\n[other]\r\nBorder=1\r\n";
  ASSERT_TRUE(WriteText(path, text));
  EXPECT_EQ(platform::IniReadIntFromOutsideFile(path, "WINDOWMODE", "UseWindowMode", 7), 1u);
  EXPECT_EQ(platform::IniReadIntFromOutsideFile(path, "windowmode", "border", 7), 0u);
  // Larger than any such file: not read at all.
  ASSERT_TRUE(WriteText(path, text + std::string(platform::kOutsideIniMaxBytes, ';')));
  EXPECT_EQ(platform::IniReadIntFromOutsideFile(path, "WINDOWMODE", "UseWindowMode", 7), 7u);
}

TEST(IniConformance, ReadsTheSharedCases) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring path = folder / L"read.ini";
  for (const testing_support::IniReadCase& c : testing_support::kIniReadCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteText(path, c.text));
    if (c.integer)
      EXPECT_EQ(platform::IniReadInt(path, c.section, c.key, 7), c.intValue);
    else
      EXPECT_EQ(platform::IniReadText(path, c.section, c.key, "dflt", 64), c.value);
  }
}

TEST(IniConformance, LineEndsMarksAndNames) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::wstring path = folder / L"Quorlatine.ini";
  // A byte order mark, LF-only lines, keys before any section, text after ']'.
  ASSERT_TRUE(WriteText(path, "\xEF\xBB\xBFTop=1\n[A]\nK=v\n[B]x\nK2=w\n[C\nK3=u\n"));
  EXPECT_EQ(platform::IniReadText(path, "", "Top", "none", 16), "1");
  EXPECT_EQ(platform::IniReadText(path, "A", "K", "none", 16), "v");
  EXPECT_EQ(platform::IniReadText(path, "A", "Top", "none", 16), "none");
  EXPECT_EQ(platform::IniReadText(path, "B", "K2", "none", 16), "w");
  // A header without ']' is a key line of the section before it.
  EXPECT_EQ(platform::IniReadText(path, "C", "K3", "none", 16), "none");
  EXPECT_EQ(platform::IniReadText(path, "B", "K3", "none", 16), "u");
  // A UTF-8 file with its mark reads non-ASCII values whole.
  ASSERT_TRUE(WriteText(path, "\xEF\xBB\xBF[Music]\r\nFile=C:\\M\xC3\xBCsic\\\xE6\x97\xA5\xE6\x9C\xAC.mp3\r\n"));
  EXPECT_EQ(platform::IniReadWideText(path, "Music", "File", L"", 1024), L"C:\\M\u00fcsic\\\u65e5\u672c.mp3");
}

TEST(IniConformance, WriteChangesOnlyItsLine) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const auto& cases = testing_support::kIniWriteCases;
  int n = 0;
  for (const testing_support::IniWriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = folder / (L"write" + std::to_wstring(n) + L".ini");
    const std::wstring unchanged = folder / (L"before" + std::to_wstring(n++) + L".ini");
    ASSERT_TRUE(WriteText(path, c.before));
    ASSERT_TRUE(WriteText(unchanged, c.before));
    ASSERT_TRUE(platform::IniWriteText(path, c.section, c.key, "V"));
    // Wine limitation: Wine writes the whole file anew from what it parsed
    // (every line end CR LF, blank lines dropped), where Windows changes the
    // one line and leaves every other byte; under Wine only what reads back
    // is compared.
    if (!conformance::UnderWine()) {
      EXPECT_EQ(ReadText(path), c.after);
    }
    EXPECT_EQ(platform::IniReadText(path, c.section, c.key, "none", 16), "V");
    for (const char* section : {"A", "B", "Quorlatine"}) {
      for (const char* key : {"K", "X"}) {
        if (SameName(section, c.section) && SameName(key, c.key)) continue;
        EXPECT_EQ(platform::IniReadText(path, section, key, "none", 16),
                  platform::IniReadText(unchanged, section, key, "none", 16))
            << section << "/" << key;
      }
    }
  }
}

TEST(IniConformance, WriteCreatesAndRefuses) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  // A folder whose name is outside every narrow code page still reaches its file.
  const std::wstring sub = folder / L"Vice City \u00fc \u65e5\u672c";
  ASSERT_TRUE(conformance::MakeFolder(sub));
  const std::wstring path = sub + conformance::kSeparator + L"Quorlatine.ini";
  ASSERT_TRUE(platform::IniWriteText(path, "Quorlatine", "BPM", "140.0000"));
  EXPECT_EQ(ReadText(path), "[Quorlatine]\r\nBPM=140.0000\r\n");
  ASSERT_TRUE(platform::IniWriteText(path, "Quorlatine", "BPM", ""));
  EXPECT_EQ(ReadText(path), "[Quorlatine]\r\nBPM=\r\n");
  EXPECT_EQ(platform::IniReadText(path, "Quorlatine", "BPM", "none", 16), "");
  EXPECT_EQ(platform::IniReadInt(path, "Quorlatine", "BPM", 3), 3u);

  EXPECT_FALSE(platform::IniWriteText(folder / L"no such folder" + conformance::kSeparator + L"x.ini", "S", "K", "1"));
  EXPECT_FALSE(platform::IniWriteText(L"", "S", "K", "1"));
  EXPECT_EQ(platform::IniReadText(L"", "S", "K", "dflt", 3), "df");
  EXPECT_EQ(platform::IniReadText(L"", "S", "K", "dflt  ", 16), "dflt");
  EXPECT_EQ(platform::IniReadInt(L"", "S", "K", 5), 5u);
}

}  // namespace
