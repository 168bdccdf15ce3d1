#pragma once
// The low-level readers of OSC 1.0 data: big-endian words and padded strings
// inside one message, whose offsets count from the message's first byte.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace beat {

uint32_t ReadBigEndian32(const uint8_t* p);
uint64_t ReadBigEndian64(const uint8_t* p);

// Reads the NUL-terminated string at offset and moves offset past its zero
// padding to the next multiple of 4. False when there is no terminator within
// length, the padding runs past length or a padding byte is not zero.
bool ReadOscString(const uint8_t* data, size_t length, size_t& offset, const char*& text, size_t& textLength);

// Reads the one argument that must fill the rest of the message, by its whole
// type tag string: ",T" 1 and ",F" 0 with nothing left, ",i" and ",f" with
// exactly 4 bytes left, ",d" with exactly 8. False for any other tag string,
// a byte count that does not match, or a value that is not finite.
bool ReadOscNumber(const uint8_t* data, size_t length, size_t& offset, std::string_view typeTags, double& value);

// A subdivision number: decimal digits with at most one point, nothing else
// (no sign, no exponent, no blank). False when the text is not one.
bool ParseOscDecimal(std::string_view text, double& value);

}  // namespace beat
