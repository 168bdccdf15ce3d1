// Feeds arbitrary bytes and patterns to the pattern matcher.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/binding.h"

using namespace game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte gives a pattern of 0 to 31 raw int32 entries taken from the next n*4 bytes. The
  // remaining bytes are searched, zero-padded to at least the pattern's length.
  size_t n = data[0] % 32;
  data++;
  size--;
  if (size < n * 4) return 0;
  std::vector<int32_t> pattern(n);
  if (n) std::memcpy(pattern.data(), data, n * 4);
  std::vector<uint8_t> bytes(data + n * 4, data + size);
  if (bytes.size() < n) bytes.resize(n);
  MatchBytePattern(bytes.data(), pattern);
  return 0;
}
