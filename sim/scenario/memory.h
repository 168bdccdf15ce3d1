#pragma once
// Reading and writing the game's memory of a differential run by address:
// the scene lies below 4 GB on both hosts, so a 32-bit address is a pointer
// in either. Bytes are copied, never cast, as game objects sit unaligned.
// And a float as the trace shows it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace scenario {

inline uint8_t* P(uintptr_t address) { return reinterpret_cast<uint8_t*>(address); }
template <class T>
void Put(uintptr_t address, T v) {
  std::memcpy(P(address), &v, sizeof v);
}
template <class T>
T Get(uintptr_t address) {
  T v;
  std::memcpy(&v, P(address), sizeof v);
  return v;
}
// A float as the word it travels in (a stack argument, a result in eax).
inline uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
inline float FloatOf(uintptr_t word) {
  const auto low = static_cast<uint32_t>(word);
  float f;
  std::memcpy(&f, &low, 4);
  return f;
}

// Where the call (E8) at a site leads; 0 when there is none.
inline uint32_t CallAt(uint32_t site) {
  return Get<uint8_t>(site) == 0xE8 ? site + 5 + Get<uint32_t>(site + 1) : 0;
}
// Nine significant digits: every float reads back to its own bits.
inline std::string F(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", static_cast<double>(v));
  return b;
}

}  // namespace scenario
