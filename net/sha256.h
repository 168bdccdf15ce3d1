#pragma once
// SHA-256 and HMAC-SHA256, written here so that the plug-in carries no crypto
// library. Plain records on the stack; nothing allocates.
#include <array>
#include <cstddef>
#include <cstdint>

namespace net {

using Sha256Digest = std::array<uint8_t, 32>;

// The running hash. Starts at the standard initial value with nothing absorbed.
struct Sha256Context {
  uint32_t state[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                       0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
  uint64_t byteCount = 0;
  uint8_t buffer[64] = {};
  uint32_t bufferLength = 0;
};

// The compression function: folds one 64-byte block into the state.
void Sha256Transform(uint32_t state[8], const uint8_t block[64]);
void Sha256Update(Sha256Context& context, const uint8_t* bytes, size_t length);
// Pads, compresses the last block(s) and yields the digest; the context is
// spent afterwards.
Sha256Digest Sha256Final(Sha256Context& context);

Sha256Digest HmacSha256(const uint8_t* key, size_t keyLength, const uint8_t* message, size_t messageLength);

}  // namespace net
