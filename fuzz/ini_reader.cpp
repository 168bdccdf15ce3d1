// Feeds arbitrary file text to the private-profile engine: every lookup
// must hold up, and a write must make its key read back the written value
// while every other key keeps its value and only one line's bytes change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ini_text.h"

namespace {

// The lists include case variants and an empty section name, so lookups and writes meet names that
// differ only in case.
const char* const kSections[] = {"Quorlatine", "DJClock", "djclock", "Net", "A", ""};
const char* const kKeys[] = {"BPM", "bpm", "Port", "K", "Enabled", "x"};
const char* const kValues[] = {"1", "0.2500", "-4999.875", "abc", "0"};

// ASCII-only case-insensitive comparison. Bytes outside A to Z must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Each line's length includes its newline, and the last line gets one too. For "ab\ncd" both lines
// count 3.
size_t LongestLine(std::string_view s) {
  size_t best = 0, start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '\n') {
      best = std::max(best, i - start + 1);
      start = i + 1;
    }
  }
  return best;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t ns = sizeof(kSections) / sizeof(kSections[0]), nk = sizeof(kKeys) / sizeof(kKeys[0]);
  // data[0] is read as mixed-radix digits: section mod 6, key next mod 6, value data[0]/36 mod 5.
  // Byte 43 picks DJClock, bpm and "0.2500".
  const char* section = kSections[data[0] % ns];
  const char* key = kKeys[(data[0] / ns) % nk];
  const char* value = kValues[(data[0] / (ns * nk)) % (sizeof(kValues) / sizeof(kValues[0]))];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  // A snapshot of every pair before the write. Parsing and quote stripping run here only to
  // exercise them on arbitrary values.
  std::optional<std::string> before[sizeof(kSections) / sizeof(kSections[0])][sizeof(kKeys) / sizeof(kKeys[0])];
  for (size_t s = 0; s < ns; ++s)
    for (size_t k = 0; k < nk; ++k) {
      before[s][k] = platform::IniFindValue(text, kSections[s], kKeys[k]);
      if (before[s][k]) {
        platform::IniParseUnsigned(*before[s][k]);
        platform::IniStripQuotes(*before[s][k]);
      }
    }

  std::string after = platform::IniSetValue(text, section, key, value);
  if (platform::IniFindValue(after, section, key) != std::optional<std::string>(value)) std::abort();
  for (size_t s = 0; s < ns; ++s)
    for (size_t k = 0; k < nk; ++k) {
      // Pairs equal to the written one up to ASCII case are skipped. Every other pair must read
      // back exactly as before.
      if (SameName(kSections[s], section) && SameName(kKeys[k], key)) continue;
      if (platform::IniFindValue(after, kSections[s], kKeys[k]) != before[s][k]) std::abort();
    }

  // Outside one line (the replaced one, or the insertion point) the bytes stay.
  size_t prefix = 0;
  while (prefix < text.size() && prefix < after.size() && text[prefix] == after[prefix]) ++prefix;
  size_t suffix = 0;
  // Bounding the suffix by what remains after the prefix keeps the two from overlapping when one
  // text is a prefix of the other.
  while (suffix < text.size() - prefix && suffix < after.size() - prefix &&
         text[text.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;
  // The differing middle must fit within the longest original line, newline included.
  if (text.size() - prefix - suffix > LongestLine(text)) std::abort();
  return 0;
}
