#pragma once
// The private-profile INI file as the plug-in sees it. Every call names the
// file by its wide path, so that a plug-in folder with characters outside the
// narrow code page still reaches its file. Section, key and written values are
// plain ASCII in this project; narrow values read back are in the system's
// narrow code page on Windows (UTF-8 on the host).
//
// An empty path reads every key as missing and writes nothing.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// GetPrivateProfileInt: the default when the key is missing or its value is
// empty; otherwise the leading integer of the value as the system reads it
// (leading blanks skipped, an optional sign, "0x" for hexadecimal, digits up to
// the first other character; nothing readable gives 0). A negative number
// comes back as its 32-bit two's complement, so it reads as a large unsigned
// value.
uint32_t IniReadInt(const std::wstring& path, const char* section, const char* key, int32_t defaultValue);

// GetPrivateProfileString into a buffer of `capacity` characters (the
// terminator counted): at most capacity - 1 characters come back. A value in
// matching single or double quotes loses the quotes. A missing key gives the
// default.
std::string IniReadText(const std::wstring& path, const char* section, const char* key, const char* defaultValue,
                        size_t capacity);
std::wstring IniReadWideText(const std::wstring& path, const char* section, const char* key,
                             const wchar_t* defaultValue, size_t capacity);

// An INI file another program writes (wndmode.ini beside the game), read as
// IniReadInt reads a key, but through a handle that lets that program replace
// or delete the file meanwhile. A file above kOutsideIniMaxBytes is not read:
// every key reads as missing.
constexpr size_t kOutsideIniMaxBytes = 64 * 1024;
uint32_t IniReadIntFromOutsideFile(const std::wstring& path, const char* section, const char* key,
                                   int32_t defaultValue);

// WritePrivateProfileString: sets key=value in the section, creating the file,
// the section or the key where missing. Every other line of the file keeps its
// bytes. False when the file cannot be written.
bool IniWriteText(const std::wstring& path, const char* section, const char* key, const std::string& value);

}  // namespace platform
