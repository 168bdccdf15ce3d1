/*
 * Converts text between UTF-8, UTF-16 and Windows-1252 for the host's narrow and wide Windows
 * calls. Each decoder appends to a caller's u16string and each encoder appends to a caller's
 * std::string, so callers can build up a result over several calls. The Windows-1252 pair shares
 * one 32-entry table for bytes 0x80..0x9F; every other byte maps to the code point of the same
 * value in both directions. Utf8FromAnsi and AnsiFromUtf8 chain these, always leniently, to turn
 * narrow A-function text into UTF-8 paths and back.
 */
#include "codepage.h"

#include <cstring>

#include "modules.h"

namespace dllhost {
namespace {

// 0x80..0x9F of Windows-1252; 0 where the code page leaves the byte unused
// (Windows then maps the byte to the same C1 control code point).
const char16_t k1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

bool DecodeUtf8(const char* s, size_t n, bool strict, std::u16string& out) {
  size_t i = 0;
  while (i < n) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length; a continuation byte (10xxxxxx) or a byte from 0xF8
    // up gives 0, which marks the sequence invalid.
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    uint32_t cp = 0;
    bool ok = len != 0 && i + len <= n;
    if (ok) {
      // The lead byte keeps 7 - len payload bits: len 2 masks with 0x1F, len 3 with 0x0F, len 4
      // with 0x07.
      cp = len == 1 ? c : c & (0x7F >> len);
      for (size_t k = 1; k < len && ok; ++k) {
        auto d = static_cast<unsigned char>(s[i + k]);
        ok = (d & 0xC0) == 0x80;
        cp = (cp << 6) | (d & 0x3F);
      }
      // Rejects overlong forms, values past U+10FFFF and encoded surrogates; for example C0 80
      // decodes to 0, which is below the minimum 0x80 for two bytes.
      static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
      ok = ok && cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    // Lenient mode emits one U+FFFD and moves on by a single byte, so the bytes after a bad lead
    // byte are tried again as new sequences.
    if (!ok) {
      if (strict) return false;
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    i += len;
    // Splits into a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving 0xD800 + 0x3D = 0xD83D
    // and 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return true;
}

bool EncodeUtf8(const char16_t* s, size_t n, bool strict, std::string& out) {
  std::u16string clean;
  for (size_t i = 0; i < n; ++i) {
    char16_t c = s[i];
    // Only a high surrogate directly followed by a low one is kept, and both units are consumed
    // together.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      clean.push_back(c);
      clean.push_back(s[++i]);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if (strict) return false;
      clean.push_back(0xFFFD);
    } else {
      clean.push_back(c);
    }
  }
  out += Utf8FromUtf16(clean);
  return true;
}

void Decode1252(const char* s, size_t n, std::u16string& out) {
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80 && c <= 0x9F && k1252High[c - 0x80] != 0)
      out.push_back(k1252High[c - 0x80]);
    else
      out.push_back(c);
  }
}

void Encode1252(const char16_t* s, size_t n, char defaultChar, std::string& out, bool& usedDefault) {
  for (size_t i = 0; i < n; ++i) {
    char16_t c = s[i];
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    int found = -1;
    for (int k = 0; k < 32; ++k)
      if (k1252High[k] == c || (k1252High[k] == 0 && c == 0x80 + k)) found = k;
    if (found >= 0) {
      out.push_back(static_cast<char>(0x80 + found));
    } else {
      // An unmappable surrogate pair consumes both units but yields a single defaultChar.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) ++i;
      out.push_back(defaultChar);
      usedDefault = true;
    }
  }
}

// A null pointer gives an empty string.
std::string Utf8FromAnsi(const char* s) {
  std::u16string w;
  if (s) Decode1252(s, std::strlen(s), w);
  return Utf8FromUtf16(w);
}

// Invalid UTF-8 becomes U+FFFD, which Windows-1252 lacks, so it comes out as '?' like any other
// unmappable character.
std::string AnsiFromUtf8(const std::string& s) {
  std::u16string w;
  DecodeUtf8(s.data(), s.size(), false, w);
  std::string out;
  bool used = false;
  Encode1252(w.data(), w.size(), '?', out, used);
  return out;
}

}  // namespace dllhost
