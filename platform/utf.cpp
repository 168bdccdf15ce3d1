/*
 * Converts text between UTF-8 and wide strings by decoding and encoding code points by hand. Any
 * malformed, truncated or overlong sequence, any surrogate and any value past U+10FFFF becomes
 * U+FFFD. Where wchar_t is 16 bits, code points above U+FFFF travel as surrogate pairs.
 */
#include <string>

#include "platform/files.h"

namespace platform {

std::wstring WideFromUtf8(const std::string& s) {
  std::wstring out;
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
    }
    if (len > 1) {
      if (i + len > s.size()) {
        len = 1;
      } else {
        // Keeps the lead byte's payload bits: the mask is 0x1F for two bytes, 0x0F for three and
        // 0x07 for four.
        uint32_t v = c & (0x7F >> len);
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
          auto d = static_cast<unsigned char>(s[i + k]);
          if ((d & 0xC0) != 0x80) ok = false;
          v = (v << 6) | (d & 0x3F);
        }
        // Rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so it becomes U+FFFD.
        static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        // On any failure only the lead byte is consumed, so decoding resumes at the next byte.
        if (ok && v >= kMin[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
          cp = v;
        else
          len = 1;
      }
    }
    i += len;
    // U+1F600 becomes 0xF600 after subtracting 0x10000, which gives the pair 0xD83D and 0xDE00.
    if (sizeof(wchar_t) == 2 && cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
  }
  return out;
}

std::string Utf8FromWide(const std::wstring& w) {
  std::string out;
  for (size_t i = 0; i < w.size(); ++i) {
    uint32_t cp = static_cast<uint32_t>(w[i]);
    if (sizeof(wchar_t) == 2) {
      cp &= 0xFFFF;
      // A high surrogate joins only with a low one right after it; a lone high or low surrogate
      // becomes U+FFFD, and the following unit is read on its own.
      if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < w.size()) {
        uint32_t lo = static_cast<uint32_t>(w[i + 1]) & 0xFFFF;
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          ++i;
        } else {
          cp = 0xFFFD;
        }
      } else if (cp >= 0xD800 && cp <= 0xDFFF) {
        cp = 0xFFFD;
      }
    }
    // Catches out-of-range values from a 32-bit wchar_t, where no pair was joined.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    // U+00E9, for example, falls in the two-byte range and gives C3 A9.
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace platform
