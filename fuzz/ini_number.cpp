// Feeds arbitrary text to the INI number conversion and checks it against the
// C library's correctly rounded decimal conversion (glibc, "C" locale) wherever
// the two are meant to agree: every decimal text. Hexadecimal forms, "inf" and
// "nan" are left out, which the project deliberately does not read.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ini_number.h"

using namespace core;

namespace {

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// True when strtod would read something other than a decimal number here.
bool NonDecimalForm(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && IsCSpace(s[i])) ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i < s.size() && (s[i] == 'i' || s[i] == 'I' || s[i] == 'n' || s[i] == 'N')) return true;
  return i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);

  double v = 0;
  size_t used = 0;
  bool ok = ParseLeadingDecimal(text, v, used);
  if (ok && used > text.size()) std::abort();

  if (!NonDecimalForm(text)) {
    const char* c = text.c_str();  // strtod stops at a NUL, and so does the decimal syntax
    char* end = nullptr;
    double ref = std::strtod(c, &end);
    size_t refUsed = static_cast<size_t>(end - c);
    if (ok != (refUsed > 0)) std::abort();
    if (ok) {
      if (used != refUsed) std::abort();
      if (std::memcmp(&v, &ref, sizeof(v)) != 0) std::abort();
    }
  }

  double r = ParseIniNumber(text.c_str(), -7.0, -1000.0, 1000.0);
  if (!(r == -7.0 || (r >= -1000.0 && r <= 1000.0))) std::abort();
  return 0;
}
