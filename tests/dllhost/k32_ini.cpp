// KERNEL32 private-profile INI functions. One engine over UTF-16 text serves
// the narrow and the wide forms; the file itself is Windows-1252 unless it
// starts with a UTF-16LE or a UTF-8 byte-order mark. A bare file name (no
// folder) lives in the Windows folder, as on Windows, not in the current
// folder. What a line means follows the rules the host's engine states
// (platform/ini_text.h), which the conformance cases hold the system to.
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

#include "codepage.h"
#include "exports.h"
#include "modules.h"
#include "thread_block.h"
#include "win32.h"

namespace dllhost {
namespace {

using namespace win;
using Text = std::u16string;

std::mutex g_mutex;

char16_t Fold(char16_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

bool SameName(const Text& a, const Text& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

bool Blank(char16_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0x1A;
}

Text Trim(const Text& s) {
  size_t b = 0, e = s.size();
  while (b < e && Blank(s[b])) ++b;
  while (e > b && Blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Lines keep the line end each had in the file, so that a write changes the
// one line it sets and leaves the rest of a player's file (LF or CR LF) as it
// was; a line the write adds ends in CR LF.
struct IniFile {
  bool unicode = false;
  bool utf8 = false;  // UTF-8 after its byte-order mark, written back so
  bool exists = false;
  std::vector<Text> lines;  // without line ends
  std::vector<Text> ends;   // u"\r\n", u"\n", or empty for a last line without one
  void Insert(size_t at, const Text& line) {
    // A line without a line end that is no longer the last gets one.
    if (at > 0 && ends[at - 1].empty()) ends[at - 1] = u"\r\n";
    lines.insert(lines.begin() + static_cast<long>(at), line);
    ends.insert(ends.begin() + static_cast<long>(at), u"\r\n");
  }
  void Erase(size_t first, size_t end) {
    lines.erase(lines.begin() + static_cast<long>(first), lines.begin() + static_cast<long>(end));
    ends.erase(ends.begin() + static_cast<long>(first), ends.begin() + static_cast<long>(end));
  }
};

bool PathOfIni(const Text& name, std::string& hostPath) {
  std::string n = Utf8FromUtf16(name);
  if (n.find_first_of("\\/") == std::string::npos) {
    hostPath = HostFolder() + "/WINDOWS/" + n;
    return true;
  }
  return HostPathOf(n, hostPath);
}

IniFile ReadIni(const std::string& path) {
  IniFile f;
  std::ifstream in(path, std::ios::binary);
  if (!in) return f;
  f.exists = true;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Text text;
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
    f.unicode = true;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  } else if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    f.utf8 = true;
    DecodeUtf8(bytes.data() + 3, bytes.size() - 3, false, text);
  } else {
    Decode1252(bytes.data(), bytes.size(), text);
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find(u'\n', start);
    if (nl == Text::npos) {
      f.lines.push_back(text.substr(start));
      f.ends.emplace_back();
      break;
    }
    Text line = text.substr(start, nl - start);
    const bool cr = !line.empty() && line.back() == u'\r';
    if (cr) line.pop_back();
    f.lines.push_back(line);
    f.ends.push_back(cr ? u"\r\n" : u"\n");
    start = nl + 1;
  }
  return f;
}

bool WriteIni(const std::string& path, const IniFile& f) {
  Text text;
  for (size_t i = 0; i < f.lines.size(); ++i) text += f.lines[i] + f.ends[i];
  std::string bytes;
  if (f.unicode) {
    bytes = "\xFF\xFE";
    for (char16_t c : text) {
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
    }
  } else if (f.utf8) {
    EncodeUtf8(text.data(), text.size(), false, bytes);
    bytes.insert(0, "\xEF\xBB\xBF");
  } else {
    bool used = false;
    Encode1252(text.data(), text.size(), '?', bytes, used);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A header names the text up to its last ']'; a '[' without one starts a
// key line.
std::optional<Text> SectionOf(const Text& line) {
  Text t = Trim(line);
  if (t.empty() || t[0] != u'[') return std::nullopt;
  size_t close = t.rfind(u']');
  if (close == Text::npos || close == 0) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

// The key of a line (everything before '='); the whole trimmed line when
// there is no '='.
Text KeyOf(const Text& line) {
  size_t eq = line.find(u'=');
  return Trim(eq == Text::npos ? line : line.substr(0, eq));
}

Text ValueOf(const Text& line) {
  size_t eq = line.find(u'=');
  if (eq == Text::npos) return Text();
  Text v = Trim(line.substr(eq + 1));
  if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
  return v;
}

// [first, end) line indexes of the first section with this name; first is
// the header.
bool FindSection(const IniFile& f, const Text& name, size_t& first, size_t& end) {
  for (size_t i = 0; i < f.lines.size(); ++i) {
    auto s = SectionOf(f.lines[i]);
    if (!s || !SameName(*s, name)) continue;
    first = i;
    end = i + 1;
    while (end < f.lines.size() && !SectionOf(f.lines[end])) ++end;
    return true;
  }
  return false;
}

bool FindKey(const IniFile& f, size_t first, size_t end, const Text& key, size_t& at) {
  for (size_t i = first + 1; i < end; ++i) {
    if (Trim(f.lines[i]).empty()) continue;
    if (SameName(KeyOf(f.lines[i]), key)) {
      at = i;
      return true;
    }
  }
  return false;
}

// Copies a list of NUL-terminated names with a final NUL; a short buffer
// gets what fits, doubly terminated, and size - 2 as result.
DWORD CopyList(const std::vector<Text>& names, Text& out, DWORD size) {
  Text all;
  for (const Text& n : names) {
    all += n;
    all.push_back(0);
  }
  if (all.size() + 1 <= size) {
    out = all;
    out.push_back(0);
    return static_cast<DWORD>(all.size());
  }
  if (size < 2) {
    out.assign(size, 0);
    return 0;
  }
  out = all.substr(0, size - 2);
  out.push_back(0);
  out.push_back(0);
  return size - 2;
}

// The engine of GetPrivateProfileString; out holds exactly what goes into the
// caller's buffer (terminators included).
DWORD GetString(const Text* section, const Text* key, const Text* def, DWORD size, const Text& file, Text& out) {
  out.clear();
  if (size == 0) return 0;
  std::string path;
  IniFile f;
  if (PathOfIni(file, path)) f = ReadIni(path);
  if (!section) {
    std::vector<Text> names;
    for (const Text& l : f.lines)
      if (auto s = SectionOf(l)) names.push_back(*s);
    return CopyList(names, out, size);
  }
  size_t first = 0, end = 0;
  bool haveSection = FindSection(f, *section, first, end);
  if (!key) {
    std::vector<Text> names;
    if (haveSection)
      for (size_t i = first + 1; i < end; ++i)
        if (!Trim(f.lines[i]).empty()) names.push_back(KeyOf(f.lines[i]));
    return CopyList(names, out, size);
  }
  Text value;
  size_t at = 0;
  // A key line without '=' has no value: the default comes back.
  if (haveSection && FindKey(f, first, end, *key, at) && f.lines[at].find(u'=') != Text::npos) {
    value = ValueOf(f.lines[at]);
  } else {
    value = def ? *def : Text();
    while (!value.empty() && value.back() == u' ') value.pop_back();
    if (!f.exists) SetLastErrorValue(kErrorFileNotFound);
  }
  if (value.size() + 1 > size) value = value.substr(0, size - 1);
  out = value;
  out.push_back(0);
  return static_cast<DWORD>(value.size());
}

BOOL WriteString(const Text* section, const Text* key, const Text* value, const Text& file) {
  if (!section) {
    if (!key && !value) return TRUE_;  // flush the cache: there is none
    SetLastErrorValue(kErrorInvalidParameter);
    return FALSE_;
  }
  std::string path;
  if (!PathOfIni(file, path)) {
    SetLastErrorValue(kErrorPathNotFound);
    return FALSE_;
  }
  IniFile f = ReadIni(path);
  size_t first = 0, end = 0;
  bool haveSection = FindSection(f, *section, first, end);
  if (!key) {
    if (haveSection) f.Erase(first, end);
  } else if (!value) {
    size_t at = 0;
    if (haveSection && FindKey(f, first, end, *key, at)) f.Erase(at, at + 1);
  } else {
    size_t at = 0;
    if (haveSection && FindKey(f, first, end, *key, at)) {
      f.lines[at] = KeyOf(f.lines[at]) + u"=" + *value;  // the name as the file spells it
    } else if (haveSection) {
      size_t last = end;
      while (last > first + 1 && Trim(f.lines[last - 1]).empty()) --last;
      f.Insert(last, Trim(*key) + u"=" + *value);
    } else {
      f.Insert(f.lines.size(), u"[" + Trim(*section) + u"]");
      f.Insert(f.lines.size(), Trim(*key) + u"=" + *value);
    }
  }
  if (!f.exists && !key) return TRUE_;
  if (!WriteIni(path, f)) {
    SetLastErrorValue(kErrorPathNotFound);
    return FALSE_;
  }
  return TRUE_;
}

std::optional<Text> FromAnsi(LPCSTR s) {
  if (!s) return std::nullopt;
  Text t;
  Decode1252(s, std::strlen(s), t);
  return t;
}

std::optional<Text> FromWide(LPCWSTR s) {
  if (!s) return std::nullopt;
  return Text(s);
}

const Text* Ptr(const std::optional<Text>& t) { return t ? &*t : nullptr; }

DWORD WINAPI GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR buffer, DWORD size,
                                      LPCWSTR file) {
  if (!buffer || !file) return 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto s = FromWide(section), k = FromWide(key), d = FromWide(def);
  Text out;
  DWORD n = GetString(Ptr(s), Ptr(k), Ptr(d), size, file, out);
  std::memcpy(buffer, out.data(), out.size() * 2);
  return n;
}

DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, DWORD size, LPCSTR file) {
  if (!buffer || !file) return 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto s = FromAnsi(section), k = FromAnsi(key), d = FromAnsi(def), fl = FromAnsi(file);
  Text out;
  DWORD n = GetString(Ptr(s), Ptr(k), Ptr(d), size, *fl, out);
  // Windows-1252 has one byte per character: the counts stay.
  std::string bytes;
  bool used = false;
  Encode1252(out.data(), out.size(), '?', bytes, used);
  std::memcpy(buffer, bytes.data(), bytes.size());
  return n;
}

// RtlUnicodeStringToInteger with base 0, as the integer read converts: up
// to blank skipped, a sign, "0x", "0o" or "0b" choosing the base, digits
// until one that is none, wrapping at 32 bits.
uint32_t ParseProfileInt(const Text& v, uint32_t def) {
  if (v.empty()) return def;
  size_t i = 0;
  while (i < v.size() && v[i] <= u' ') ++i;
  bool negative = false;
  if (i < v.size() && (v[i] == u'-' || v[i] == u'+')) negative = v[i++] == u'-';
  uint32_t base = 10;
  if (i + 1 < v.size() && v[i] == u'0') {
    base = v[i + 1] == u'x' ? 16 : v[i + 1] == u'o' ? 8 : v[i + 1] == u'b' ? 2 : 10;
    if (base != 10) i += 2;
  }
  uint32_t n = 0;
  for (; i < v.size(); ++i) {
    const char16_t c = v[i];
    const uint32_t digit = c >= u'0' && c <= u'9'   ? c - u'0'
                           : c >= u'a' && c <= u'z' ? c - u'a' + 10
                           : c >= u'A' && c <= u'Z' ? c - u'A' + 10
                                                    : 99;
    if (digit >= base) break;
    n = n * base + digit;
  }
  return negative ? 0u - n : n;
}

UINT WINAPI GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, int def, LPCWSTR file) {
  if (!section || !key || !file) return static_cast<UINT>(def);
  std::lock_guard<std::mutex> lock(g_mutex);
  Text s = section, k = key, empty;
  Text out;
  GetString(&s, &k, &empty, 30, file, out);  // the system reads 30 characters first
  if (!out.empty()) out.pop_back();
  return ParseProfileInt(out, static_cast<uint32_t>(def));
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int def, LPCSTR file) {
  if (!section || !key || !file) return static_cast<UINT>(def);
  auto s = FromAnsi(section), k = FromAnsi(key), f = FromAnsi(file);
  return GetPrivateProfileIntW(s->c_str(), k->c_str(), def, f->c_str());
}

BOOL WINAPI WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  if (!file) {
    SetLastErrorValue(kErrorInvalidParameter);
    return FALSE_;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  auto s = FromWide(section), k = FromWide(key), v = FromWide(value);
  return WriteString(Ptr(s), Ptr(k), Ptr(v), file);
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  if (!file) {
    SetLastErrorValue(kErrorInvalidParameter);
    return FALSE_;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  auto s = FromAnsi(section), k = FromAnsi(key), v = FromAnsi(value), f = FromAnsi(file);
  return WriteString(Ptr(s), Ptr(k), Ptr(v), *f);
}

ExportList kExports{
    {"KERNEL32.dll", "GetPrivateProfileStringA", reinterpret_cast<const void*>(&GetPrivateProfileStringA)},
    {"KERNEL32.dll", "GetPrivateProfileStringW", reinterpret_cast<const void*>(&GetPrivateProfileStringW)},
    {"KERNEL32.dll", "GetPrivateProfileIntA", reinterpret_cast<const void*>(&GetPrivateProfileIntA)},
    {"KERNEL32.dll", "GetPrivateProfileIntW", reinterpret_cast<const void*>(&GetPrivateProfileIntW)},
    {"KERNEL32.dll", "WritePrivateProfileStringA", reinterpret_cast<const void*>(&WritePrivateProfileStringA)},
    {"KERNEL32.dll", "WritePrivateProfileStringW", reinterpret_cast<const void*>(&WritePrivateProfileStringW)},
};

}  // namespace
}  // namespace dllhost
