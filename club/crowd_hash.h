#pragma once
// Every seemingly random choice of the club is drawn from a hash of a few
// numbers (a step count, a model id, a purpose), so that the same seed always
// gives the same choice and no choice depends on the order in which actors
// are visited. All arithmetic is unsigned 32-bit with wrap-around.
#include <cstdint>

namespace club {

constexpr uint32_t LowBias32(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

constexpr uint32_t MixHash3(uint32_t a, uint32_t b, uint32_t c) {
  return LowBias32(LowBias32(c + a * 0x9E3779B9u) ^ (0x632BE5ABu + b * 0x85EBCA6Bu));
}

// The hash's top 24 bits as a single-precision value in [0, 1).
float HashUnit(uint32_t h);

// MixHash3(a, b, c) as a unit value.
float HashUnit3(uint32_t a, uint32_t b, uint32_t c);

// lo + trunc(unit * (hi - lo)), the product in single precision: in [lo, hi)
// for lo < hi, lo when they are equal, (hi, lo] for hi < lo. The width is
// taken in 64 bits, so a range wider than an int32 cannot overflow.
int32_t HashToRange(uint32_t h, int32_t lo, int32_t hi);

}  // namespace club
