#pragma once
// One INI file read by key: the string read with the default "dflt", or the
// integer read with the default 7. What the host's INI engine, the system's
// functions and the DLL host's stand-in of them must all answer, so that a
// player's file that an editor left odd reads alike on both hosts of a
// differential run (each case once read differently there).

namespace testing_support {

struct IniReadCase {
  const char* name;
  const char* text;
  const char* section;
  const char* key;
  const char* value;  // the string read; the integer read when intValue is set
  bool integer = false;
  unsigned intValue = 0;
};

inline constexpr IniReadCase kIniReadCases[] = {
    {"a byte order mark before the first header", "\xEF\xBB\xBF[Q]\r\nK=v\r\n", "Q", "K", "v"},
    {"the rarer blanks around a name and a value", "[Q]\r\n\x1A\vK\f=\x1A v \x1A\r\n", "Q", "K", "v"},
    {"a header names the text up to its last bracket", "[Q] x]\r\nK=v\r\n[Q]\r\nK=w\r\n", "Q", "K", "w"},
    {"a '[' without its bracket is a key line", "[Q]\r\nK=v\r\n[R\r\nK=w\r\n", "R", "K", "dflt"},
    {"a key line without '=' has no value", "[Q]\nK\nK=v\n", "Q", "K", "dflt"},
    {"hexadecimal", "[Q]\r\nK=0x10\r\n", "Q", "K", nullptr, true, 16},
    {"binary", "[Q]\r\nK=0b11\r\n", "Q", "K", nullptr, true, 3},
    {"octal with a sign", "[Q]\r\nK=-0o17\r\n", "Q", "K", nullptr, true, 0u - 15u},
    {"a quoted number", "[Q]\r\nK='12'\r\n", "Q", "K", nullptr, true, 12},
    {"up to the first character that is no digit", "[Q]\r\nK=1e9\r\n", "Q", "K", nullptr, true, 1},
    {"the string read of 30 characters comes first", "[Q]\r\nK=" "00000000000000000000000000" "1234\r\n", "Q", "K",
     nullptr, true, 123},
    {"an integer key without '='", "[Q]\r\nK\r\n", "Q", "K", nullptr, true, 7},
};

}  // namespace testing_support
