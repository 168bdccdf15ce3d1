#pragma once
// One INI value written into a file: the file before and after, with "V" as
// the value. What the host's INI engine and the system's both must do.

namespace testing_support {

struct IniWriteCase {
  const char* name;
  const char* before;
  const char* section;
  const char* key;
  const char* after;
};

inline constexpr IniWriteCase kIniWriteCases[] = {
    {"replace keeps the file's spelling and line end", "; c\r\n[Quorlatine]\r\nbpm = 120 \r\nX=1\r\n", "Quorlatine",
     "BPM", "; c\r\n[Quorlatine]\r\nbpm=V\r\nX=1\r\n"},
    {"missing key goes after the section's last line", "[A]\r\nK=1\r\n; note\r\n\r\n[B]\r\nK=2\r\n", "A", "New",
     "[A]\r\nK=1\r\n; note\r\nNew=V\r\n\r\n[B]\r\nK=2\r\n"},
    {"empty section", "[A]\n[B]\nK=2\n", "a", "K", "[A]\nK=V\r\n[B]\nK=2\n"},
    {"missing section is appended", "[A]\nK=1\n", "Net", "Enabled", "[A]\nK=1\n[Net]\r\nEnabled=V\r\n"},
    {"last line without a line end", "[A]\nK=1", "A", "M", "[A]\nK=1\r\nM=V\r\n"},
    {"new section after a last line without line end", "[A]\nK=1", "B", "M", "[A]\nK=1\r\n[B]\r\nM=V\r\n"},
    {"empty file", "", "Quorlatine", "Amplitude", "[Quorlatine]\r\nAmplitude=V\r\n"},
    {"key without value gets one", "[A]\r\nPort\r\n", "A", "Port", "[A]\r\nPort=V\r\n"},
    {"only the first section of the name", "[A]\nK=1\n[a]\nK=2\n", "A", "K", "[A]\nK=V\n[a]\nK=2\n"},
};

}  // namespace testing_support
