#pragma once
// The two code pages the host knows: UTF-8 and Windows-1252 (the ANSI code
// page of a western Windows installation, which is what CP_ACP means here).
#include <cstdint>
#include <string>

namespace dllhost {

// Decodes bytes; false when strict and a sequence is invalid (lenient
// decoding puts U+FFFD for each bad byte).
bool DecodeUtf8(const char* s, size_t n, bool strict, std::u16string& out);
// Encodes UTF-16; false when strict and a surrogate is unpaired (lenient
// encoding puts U+FFFD).
bool EncodeUtf8(const char16_t* s, size_t n, bool strict, std::string& out);

void Decode1252(const char* s, size_t n, std::u16string& out);
// Characters outside the code page become defaultChar; usedDefault tells.
void Encode1252(const char16_t* s, size_t n, char defaultChar, std::string& out, bool& usedDefault);

// Narrow text of the A functions <-> UTF-8 of host paths.
std::string Utf8FromAnsi(const char* s);
std::string AnsiFromUtf8(const std::string& s);

}  // namespace dllhost
