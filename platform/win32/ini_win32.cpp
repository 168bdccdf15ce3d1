/*
 * Reads and writes keys of an ini file through the system's private-profile calls. Section and key
 * names come in the narrow code page and are widened for the wide calls. Text reads fill a buffer
 * of the caller's capacity, and the narrow read converts the result back into the code page. With
 * an empty path no file is touched: reads give back their defaults as the system read would, and
 * the write fails.
 */
#include <windows.h>

#include <string>

#include "platform/ini.h"

namespace platform {
namespace {

std::wstring WidenAnsi(const char* s) {
  // A null or empty input gives an empty string without calling the system.
  if (!s || !*s) return std::wstring();
  // This first call asks only for the length, which includes the terminator; the second call
  // converts, and the resize then drops that terminator.
  int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, s, -1, out.data(), n);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

// Back into the narrow code page, as the narrow read would have handed it out.
std::string NarrowAnsi(const wchar_t* s, size_t length) {
  // Exactly length characters are converted, so no terminator is counted or copied. A failed
  // conversion gives an empty string.
  if (length == 0) return std::string();
  int n = WideCharToMultiByte(CP_ACP, 0, s, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, s, static_cast<int>(length), out.data(), n, nullptr, nullptr);
  return out;
}

// Without a file every key is missing, and the default comes back as the
// string read would hand it out: without its trailing blanks (a default of
// blanks only keeps its first).
std::wstring DefaultAsRead(std::wstring text, size_t capacity) {
  while (text.size() > 1 && text.back() == L' ') text.pop_back();
  // Both callers check that capacity is at least 1 before this. E.g. a capacity of 4 keeps at most
  // 3 characters, because one place goes to the terminator the system read would write.
  if (text.size() > capacity - 1) text.resize(capacity - 1);
  return text;
}

}  // namespace

// The result is unsigned, so a negative default comes back as its two's-complement bits; e.g. -1
// is returned as 0xFFFFFFFF.
uint32_t IniReadInt(const std::wstring& path, const char* section, const char* key, int32_t defaultValue) {
  if (path.empty()) return static_cast<uint32_t>(defaultValue);
  return GetPrivateProfileIntW(WidenAnsi(section).c_str(), WidenAnsi(key).c_str(), defaultValue, path.c_str());
}

std::string IniReadText(const std::wstring& path, const char* section, const char* key, const char* defaultValue,
                        size_t capacity) {
  // A zero capacity leaves no room even for the terminator, so nothing is read.
  if (capacity == 0) return std::string();
  std::wstring def = WidenAnsi(defaultValue);
  if (path.empty()) {
    def = DefaultAsRead(def, capacity);
    return NarrowAnsi(def.c_str(), def.size());
  }
  std::wstring buffer(capacity, L'\0');
  // The returned n counts the copied characters without the terminator, so only those are
  // narrowed.
  DWORD n = GetPrivateProfileStringW(WidenAnsi(section).c_str(), WidenAnsi(key).c_str(), def.c_str(), buffer.data(),
                                     static_cast<DWORD>(capacity), path.c_str());
  return NarrowAnsi(buffer.c_str(), n);
}

std::wstring IniReadWideText(const std::wstring& path, const char* section, const char* key,
                             const wchar_t* defaultValue, size_t capacity) {
  if (capacity == 0) return std::wstring();
  // A null default reads as an empty one.
  const wchar_t* def = defaultValue ? defaultValue : L"";
  if (path.empty()) return DefaultAsRead(def, capacity);
  std::wstring buffer(capacity, L'\0');
  DWORD n = GetPrivateProfileStringW(WidenAnsi(section).c_str(), WidenAnsi(key).c_str(), def, buffer.data(),
                                     static_cast<DWORD>(capacity), path.c_str());
  // Cuts the buffer down to the characters the system copied.
  buffer.resize(n);
  return buffer;
}

bool IniWriteText(const std::wstring& path, const char* section, const char* key, const std::string& value) {
  if (path.empty()) return false;
  // The narrow value is widened from the code page before it is written.
  return WritePrivateProfileStringW(WidenAnsi(section).c_str(), WidenAnsi(key).c_str(),
                                    WidenAnsi(value.c_str()).c_str(), path.c_str()) != 0;
}

}  // namespace platform
