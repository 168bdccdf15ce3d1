#include "beat/osc_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace beat {

uint32_t ReadBigEndian32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

uint64_t ReadBigEndian64(const uint8_t* p) {
  return (static_cast<uint64_t>(ReadBigEndian32(p)) << 32) | ReadBigEndian32(p + 4);
}

bool ReadOscString(const uint8_t* data, size_t length, size_t& offset, const char*& text, size_t& textLength) {
  if (offset >= length) return false;
  size_t end = offset;
  if (offset % 4 == 0) {
    // Inside a message every string starts on a word, and the word that
    // holds its terminator ends in a zero byte; so only that last byte of
    // each word needs a look until it is zero.
    while (end + 4 <= length && data[end + 3] != 0) {
      if (data[end] == 0 || data[end + 1] == 0 || data[end + 2] == 0) return false;  // padding not zero
      end += 4;
    }
    if (end + 4 > length) return false;
  }
  while (end < length && data[end] != 0) ++end;
  if (end == length) return false;
  size_t next = (end | 3) + 1;
  if (next > length) return false;
  for (size_t i = end + 1; i < next; ++i)
    if (data[i] != 0) return false;
  text = reinterpret_cast<const char*>(data + offset);
  textLength = end - offset;
  offset = next;
  return true;
}

bool ReadOscNumber(const uint8_t* data, size_t length, size_t& offset, std::string_view typeTags, double& value) {
  if (offset > length) return false;
  size_t left = length - offset;
  double v;
  size_t used;
  if (typeTags == ",T" || typeTags == ",F") {
    v = typeTags[1] == 'T' ? 1.0 : 0.0;
    used = 0;
  } else if (typeTags == ",i") {
    if (left != 4) return false;
    v = static_cast<double>(static_cast<int32_t>(ReadBigEndian32(data + offset)));
    used = 4;
  } else if (typeTags == ",f") {
    if (left != 4) return false;
    uint32_t bits = ReadBigEndian32(data + offset);
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    v = static_cast<double>(f);
    used = 4;
  } else if (typeTags == ",d") {
    if (left != 8) return false;
    uint64_t bits = ReadBigEndian64(data + offset);
    std::memcpy(&v, &bits, sizeof(v));
    used = 8;
  } else {
    return false;
  }
  if (left != used || !std::isfinite(v)) return false;
  offset += used;
  value = v;
  return true;
}

bool ParseOscDecimal(std::string_view text, double& value) {
  size_t digits = 0, points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      ++digits;
    else if (c == '.')
      ++points;
    else
      return false;
  }
  if (digits == 0 || points > 1) return false;
  if (digits <= 15) {
    // Both parts are exact in a double, so one division rounds correctly.
    uint64_t mantissa = 0, scale = 1;
    bool fraction = false;
    for (char c : text) {
      if (c == '.') {
        fraction = true;
        continue;
      }
      mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
      if (fraction) scale *= 10;
    }
    value = static_cast<double>(mantissa) / static_cast<double>(scale);
    return true;
  }
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace beat
