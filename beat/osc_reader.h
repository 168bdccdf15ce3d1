#pragma once
// The low-level readers of OSC 1.0 data: big-endian words and padded strings
// inside one message, whose offsets count from the message's first byte.
// Defined here, inline: they run for every word of every datagram, and a
// call costs as much as their work.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace beat {

inline uint32_t ReadBigEndian32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline uint64_t ReadBigEndian64(const uint8_t* p) {
  return (static_cast<uint64_t>(ReadBigEndian32(p)) << 32) | ReadBigEndian32(p + 4);
}

namespace detail {

// The four bytes at p, the first in the lowest position whatever the machine.
inline uint32_t LoadWordLowFirst(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The eight bytes at p, the first in the lowest position.
inline uint64_t LoadDoubleWordLowFirst(const uint8_t* p) {
  return static_cast<uint64_t>(LoadWordLowFirst(p)) | (static_cast<uint64_t>(LoadWordLowFirst(p + 4)) << 32);
}

// Whether a 64-bit machine reads two words at once (a 32-bit one would
// split them again).
constexpr bool kWideWords = sizeof(void*) >= 8;

}  // namespace detail

// Reads the NUL-terminated string at offset and moves offset past its zero
// padding to the next multiple of 4. False when there is no terminator within
// length, the padding runs past length or a padding byte is not zero.
inline bool ReadOscString(const uint8_t* data, size_t length, size_t& offset, const char*& text, size_t& textLength) {
  if (offset >= length) return false;
  if (offset % 4 == 0) {
    // Inside a message every string starts on a word and its padding ends
    // the word that holds its terminator: a word at a time, the first zero
    // byte must be followed by zeros only, up to the word's end.
    size_t at = offset;
    if constexpr (detail::kWideWords) {
      for (; at + 8 <= length; at += 8) {
        const uint64_t pair = detail::LoadDoubleWordLowFirst(data + at);
        const uint64_t zeros = (pair - 0x0101010101010101ull) & ~pair & 0x8080808080808080ull;
        if (zeros == 0) continue;
        // The terminator's word decides; the word after it is not this
        // string's when the terminator lies in the first.
        const unsigned first = static_cast<unsigned>(__builtin_ctzll(zeros)) / 8;
        const unsigned inWord = first % 4;
        const uint32_t word = static_cast<uint32_t>(first < 4 ? pair : pair >> 32);
        if (inWord < 3 && (word >> (8 * (inWord + 1))) != 0) return false;  // padding not zero
        text = reinterpret_cast<const char*>(data + offset);
        textLength = at + first - offset;
        offset = at + (first < 4 ? 4 : 8);
        return true;
      }
    }
    for (; at + 4 <= length; at += 4) {
      const uint32_t word = detail::LoadWordLowFirst(data + at);
      // The lowest flagged byte is exactly the first zero byte.
      const uint32_t zeros = (word - 0x01010101u) & ~word & 0x80808080u;
      if (zeros == 0) continue;
      const unsigned first = static_cast<unsigned>(__builtin_ctz(zeros)) / 8;
      if (first < 3 && (word >> (8 * (first + 1))) != 0) return false;  // padding not zero
      text = reinterpret_cast<const char*>(data + offset);
      textLength = at + first - offset;
      offset = at + 4;
      return true;
    }
    return false;
  }
  size_t end = offset;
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

// Reads the one argument that must fill the rest of the message, by its whole
// type tag string: ",T" 1 and ",F" 0 with nothing left, ",i" and ",f" with
// exactly 4 bytes left, ",d" with exactly 8. False for any other tag string,
// a byte count that does not match, or a value that is not finite.
inline bool ReadOscNumber(const uint8_t* data, size_t length, size_t& offset, std::string_view typeTags,
                          double& value) {
  if (offset > length || typeTags.size() != 2 || typeTags[0] != ',') return false;
  const size_t left = length - offset;
  double v;
  size_t used;
  switch (typeTags[1]) {
    case 'T':
    case 'F':
      v = typeTags[1] == 'T' ? 1.0 : 0.0;
      used = 0;
      break;
    case 'i':
      if (left != 4) return false;
      v = static_cast<double>(static_cast<int32_t>(ReadBigEndian32(data + offset)));
      used = 4;
      break;
    case 'f': {
      if (left != 4) return false;
      uint32_t bits = ReadBigEndian32(data + offset);
      float f;
      std::memcpy(&f, &bits, sizeof(f));
      v = static_cast<double>(f);
      used = 4;
      break;
    }
    case 'd': {
      if (left != 8) return false;
      uint64_t bits = ReadBigEndian64(data + offset);
      std::memcpy(&v, &bits, sizeof(v));
      used = 8;
      break;
    }
    default: return false;
  }
  if (left != used || !std::isfinite(v)) return false;
  offset += used;
  value = v;
  return true;
}

// A subdivision number: decimal digits with at most one point, nothing else
// (no sign, no exponent, no blank). False when the text is not one.
bool ParseOscDecimal(std::string_view text, double& value);

}  // namespace beat
