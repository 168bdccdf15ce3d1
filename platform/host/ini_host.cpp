/*
 * Stands in for the private-profile functions by working on the INI text directly: a read loads
 * the whole file, finds the key with IniFindValue and strips its quotes, and a write loads the
 * file, sets the key with IniSetValue and writes the whole file back. Each read first appends
 * itself to the test's record, when one is set, so a read that finds nothing is recorded too. Text
 * reads cut their result to capacity - 1 characters and hand out a trimmed default when the key is
 * absent.
 */
#include <string>

#include "platform/files.h"
#include "platform/host/ini_record.h"
#include "platform/ini_text.h"
#include "platform/ini.h"

namespace platform {
namespace {

// Null while no test records; RecordIniReads sets it and clears it.
std::vector<host::IniRead>* g_record = nullptr;

void Record(const std::wstring& path, const char* section, const char* key, const std::string& defaultText) {
  // A null section or key is recorded as an empty string.
  if (g_record) g_record->push_back({path, section ? section : "", key ? key : "", defaultText});
}

// The key's value as the string read would hand it out, or nothing when the
// key is missing (or has no '=').
std::optional<std::string> ReadValue(const std::wstring& path, const char* section, const char* key) {
  // With no path there is no file to read, so the key counts as missing.
  if (path.empty()) return std::nullopt;
  std::string text;
  if (!ReadWholeFile(path, text)) return std::nullopt;
  auto raw = IniFindValue(text, section, key);
  if (!raw) return std::nullopt;
  return IniStripQuotes(*raw);
}

// The string read hands a default out without its trailing blanks (a default
// of blanks only keeps its first).
template <class Text>
Text DefaultAsRead(Text text) {
  while (text.size() > 1 && text.back() == ' ') text.pop_back();
  // "on  " comes out as "on", and "   " comes out as " ", because the loop stops at one character.
  return text;
}

}  // namespace

void host::RecordIniReads(std::vector<host::IniRead>* out) { g_record = out; }

uint32_t IniReadInt(const std::wstring& path, const char* section, const char* key, int32_t defaultValue) {
  // The integer default is recorded as decimal text, so -1 is recorded as "-1".
  Record(path, section, key, std::to_string(defaultValue));
  std::string text;
  // An unreadable file gives back the default as unsigned bits: -1 comes back as 4294967295.
  if (path.empty() || !ReadWholeFile(path, text)) return static_cast<uint32_t>(defaultValue);
  return IniIntOf(text, section, key, defaultValue);
}

std::string IniReadText(const std::wstring& path, const char* section, const char* key, const char* defaultValue,
                        size_t capacity) {
  Record(path, section, key, defaultValue ? defaultValue : "");
  // A capacity of 0 leaves no room even for the terminating null, so nothing is handed out.
  if (capacity == 0) return std::string();
  auto value = ReadValue(path, section, key);
  std::string out = value ? *value : DefaultAsRead(std::string(defaultValue ? defaultValue : ""));
  // The capacity counts the terminating null: with capacity 4, "hello" comes out as "hel".
  if (out.size() > capacity - 1) out.resize(capacity - 1);
  return out;
}

std::wstring IniReadWideText(const std::wstring& path, const char* section, const char* key,
                             const wchar_t* defaultValue, size_t capacity) {
  Record(path, section, key, Utf8FromWide(defaultValue ? defaultValue : L""));
  if (capacity == 0) return std::wstring();
  auto value = ReadValue(path, section, key);
  // The value is converted from UTF-8 before the cut, so the capacity counts wide characters.
  std::wstring out = value ? WideFromUtf8(*value) : DefaultAsRead(std::wstring(defaultValue ? defaultValue : L""));
  if (out.size() > capacity - 1) out.resize(capacity - 1);
  return out;
}

bool IniWriteText(const std::wstring& path, const char* section, const char* key, const std::string& value) {
  if (path.empty()) return false;
  std::string text;
  // A file that cannot be read is treated as empty, so the write creates it holding just this key.
  if (!ReadWholeFile(path, text)) text.clear();  // a missing file is created
  std::string updated = IniSetValue(text, section, key, value);
  return WriteWholeFile(path, updated.data(), updated.size());
}

}  // namespace platform
