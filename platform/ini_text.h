#pragma once
// A private-profile engine: an INI file's text read and edited the way the
// system's private-profile functions treat it. The host's stand-in reads and
// writes every INI file with it; both builds read with it the INI files other
// programs write, whose files the system's functions would open without
// letting their writer replace them meanwhile.
//
// - Lines end at LF; a CR right before the LF belongs to the line end. A UTF-8
//   byte order mark at the start is skipped.
// - Blanks (space, tab, CR, LF, VT, FF and the byte 0x1A) around a line, around
//   a key name and at the start of a value are ignored; blank lines are skipped.
// - A line whose first character is '[' and that holds a later ']' opens a
//   section named by the text between the '[' and the last ']', blanks
//   around it ignored.
//   Any other line is a key: the name before the first '=' and the value after
//   it, or a key without a value when there is no '='. Comment lines are keys
//   whose names never match a real key.
// - Names compare without regard to ASCII case and end at a NUL byte. Only the
//   first section of a name is searched, and in it the first key of a name.
//   Keys before the first section belong to a section without a name.
// - A value that begins and ends with the same quote character (' or ") and is
//   at least two characters long loses both quotes.
// - Writing replaces the found key's line by "name=value" (the name as spelled
//   in the file), or adds "key=value" after the last non-blank line of the
//   section, or adds the section with its key at the end of the file. Every
//   other byte of the file stays as it was; added lines end in CR LF.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The raw value (quotes kept) of the key, or nothing when the section or key is
// missing or the key has no '='.
std::optional<std::string> IniFindValue(std::string_view text, std::string_view section, std::string_view key);

// The value as the string read hands it out: matching quotes removed.
std::string IniStripQuotes(std::string_view value);

// The integer read's conversion of a value text (RtlUnicodeStringToInteger with
// base 0): characters up to blank skipped, '+' or '-', "0x", "0o" or "0b"
// choosing the base, then digits up to the first character that is none;
// arithmetic wraps at 32 bits and a minus negates in two's complement.
uint32_t IniParseUnsigned(std::string_view value);

// The integer read over the file's text: the default when the section or key
// is missing or the value (quotes removed) is empty, else the value's
// conversion through the 30-character string read the system makes first.
uint32_t IniIntOf(std::string_view text, std::string_view section, std::string_view key, int32_t defaultValue);

// The whole text after writing key=value into the section.
std::string IniSetValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value);

}  // namespace platform
