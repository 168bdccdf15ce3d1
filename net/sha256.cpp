/*
 * Computes SHA-256 and HMAC-SHA256 over a chosen compression engine. Sha256Update keeps a partial
 * block in the context and passes whole blocks straight to Sha256Blocks, which runs either the
 * portable rounds or the x86 extension routine. Sha256Final pads through FinishBlocks and writes
 * the state out big-endian. For HMAC, the states after the inner and outer pad blocks are computed
 * once, so each message costs only its own blocks plus one outer block.
 */
#include "net/sha256.h"

#include <cstring>

#include "net/sha256_x86.h"

namespace net {
namespace {

constexpr uint32_t kInitial[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                  0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};

// Meant for counts 1 to 31; every caller here passes a constant from 2 to 25.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Big-endian: the bytes 01 02 03 04 give 0x01020304.
inline uint32_t LoadBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void StoreBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

void PortableBlock(uint32_t state[8], const uint8_t block[64]) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = LoadBE32(block + 4 * i);
  // The first 16 schedule words come from the block; each later word mixes four earlier ones.
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kSha256Round[i] + w[i];
    uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Adding the incoming state back chains this block to the ones before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

// The last block or two of a message whose whole blocks are absorbed: the
// tail, the 0x80 marker, zeros and the length in bits of everything hashed.
void FinishBlocks(Sha256Engine engine, uint32_t state[8], const uint8_t* tail, size_t tailLength, uint64_t totalBytes) {
  // Two blocks are needed when the tail leaves no room for the marker and the 8 length bytes.
  uint8_t last[128];
  if (tailLength > 0) std::memcpy(last, tail, tailLength);
  last[tailLength] = 0x80;
  // A tail of 55 bytes needs 55 + 1 + 8 = 64 bytes, so one block with no zeros. A tail of 56 bytes
  // needs 65, so two blocks, with 128 - 8 - 56 - 1 = 63 zero bytes.
  const size_t blocks = tailLength < 56 ? 1 : 2;
  std::memset(last + tailLength + 1, 0, blocks * 64 - 8 - tailLength - 1);
  // The bit count is stored high word first.
  const uint64_t bits = totalBytes * 8;
  StoreBE32(last + blocks * 64 - 8, uint32_t(bits >> 32));
  StoreBE32(last + blocks * 64 - 4, uint32_t(bits));
  Sha256Blocks(engine, state, last, blocks);
}

// Written out rather than looped: it runs twice per tag, and a fuzzer's
// coverage hooks would otherwise count every turn.
Sha256Digest DigestOf(const uint32_t state[8]) {
  Sha256Digest digest;
  uint8_t* d = digest.data();
  StoreBE32(d, state[0]);
  StoreBE32(d + 4, state[1]);
  StoreBE32(d + 8, state[2]);
  StoreBE32(d + 12, state[3]);
  StoreBE32(d + 16, state[4]);
  StoreBE32(d + 20, state[5]);
  StoreBE32(d + 24, state[6]);
  StoreBE32(d + 28, state[7]);
  return digest;
}

}  // namespace

bool Sha256EngineAvailable(Sha256Engine engine) {
  // The extension engine counts only when CPUID reports the instructions.
  return engine == Sha256Engine::Portable || (engine == Sha256Engine::ShaExtensions && ProcessorHasShaExtensions());
}

Sha256Engine FastestSha256Engine() {
  // A property of the processor, asked once: CPUID is slow, and under a
  // hypervisor very slow.
  static const Sha256Engine fastest =
      ProcessorHasShaExtensions() ? Sha256Engine::ShaExtensions : Sha256Engine::Portable;
  return fastest;
}

void Sha256Blocks(Sha256Engine engine, uint32_t state[8], const uint8_t* blocks, size_t count) {
  // The caller must have chosen an engine that passes Sha256EngineAvailable.
  if (engine == Sha256Engine::ShaExtensions) {
    Sha256BlocksShaExtensions(state, blocks, count);
    return;
  }
  for (size_t i = 0; i < count; ++i) PortableBlock(state, blocks + 64 * i);
}

void Sha256Update(Sha256Context& context, const uint8_t* bytes, size_t length) {
  // An empty update changes nothing: the byte count stays as it was and no copy is made.
  if (length == 0) return;
  context.byteCount += length;
  // The held partial block is filled first, so block boundaries stay where the earlier updates
  // left them. If it is still short of 64 bytes, nothing is compressed.
  if (context.bufferLength > 0) {
    size_t take = 64 - context.bufferLength;
    if (take > length) take = length;
    std::memcpy(context.buffer + context.bufferLength, bytes, take);
    context.bufferLength += uint32_t(take);
    bytes += take;
    length -= take;
    if (context.bufferLength < 64) return;
    Sha256Blocks(context.engine, context.state, context.buffer, 1);
    context.bufferLength = 0;
  }
  // Whole blocks straight from the caller's bytes: no copy on the long path.
  Sha256Blocks(context.engine, context.state, bytes, length / 64);
  // With 150 bytes left, two blocks (128 bytes) are compressed and 22 bytes are kept.
  bytes += length / 64 * 64;
  length %= 64;
  // The buffer is empty here: either it was empty on entry or it was just compressed.
  if (length > 0) {
    std::memcpy(context.buffer, bytes, length);
    context.bufferLength = uint32_t(length);
  }
}

Sha256Digest Sha256Final(Sha256Context& context) {
  FinishBlocks(context.engine, context.state, context.buffer, context.bufferLength, context.byteCount);
  // Only the buffer is cleared. The state and byte count keep their final values, so the context
  // cannot start a new hash.
  context.bufferLength = 0;
  return DigestOf(context.state);
}

HmacSha256Key PrepareHmacSha256(const uint8_t* key, size_t keyLength, Sha256Engine engine) {
  uint8_t block[64] = {};
  // A key longer than one block is replaced by its 32-byte digest. A shorter key is padded with
  // zeros to 64 bytes.
  if (keyLength > 64) {
    Sha256Context hashed;
    hashed.engine = engine;
    Sha256Update(hashed, key, keyLength);
    const Sha256Digest k = Sha256Final(hashed);
    std::memcpy(block, k.data(), k.size());
  } else if (keyLength > 0) {
    std::memcpy(block, key, keyLength);
  }
  HmacSha256Key prepared;
  prepared.engine = engine;
  uint8_t pad[64];
  // Each prepared state has absorbed exactly one 64-byte pad block. HmacSha256 counts these 64
  // bytes in its lengths.
  for (int i = 0; i < 64; ++i) pad[i] = uint8_t(block[i] ^ 0x36);
  std::memcpy(prepared.inner, kInitial, sizeof(kInitial));
  Sha256Blocks(engine, prepared.inner, pad, 1);
  for (int i = 0; i < 64; ++i) pad[i] = uint8_t(block[i] ^ 0x5c);
  std::memcpy(prepared.outer, kInitial, sizeof(kInitial));
  Sha256Blocks(engine, prepared.outer, pad, 1);
  return prepared;
}

Sha256Digest HmacSha256(const HmacSha256Key& key, const uint8_t* message, size_t messageLength) {
  uint32_t state[8];
  std::memcpy(state, key.inner, sizeof(state));
  const size_t whole = messageLength / 64;
  Sha256Blocks(key.engine, state, message, whole);
  // The length includes the inner pad block. A 10-byte message gives 74 bytes, which is 592 bits.
  FinishBlocks(key.engine, state, message + whole * 64, messageLength % 64, 64 + uint64_t(messageLength));
  const Sha256Digest innerDigest = DigestOf(state);
  std::memcpy(state, key.outer, sizeof(state));
  // The outer hash covers the 64-byte pad block plus the 32-byte inner digest. That is 96 bytes in
  // all, and the tail fits in one final block.
  FinishBlocks(key.engine, state, innerDigest.data(), innerDigest.size(), 64 + innerDigest.size());
  return DigestOf(state);
}

Sha256Digest HmacSha256(const uint8_t* key, size_t keyLength, const uint8_t* message, size_t messageLength) {
  // The key is prepared again on every call. A key used repeatedly costs less through
  // PrepareHmacSha256.
  return HmacSha256(PrepareHmacSha256(key, keyLength), message, messageLength);
}

}  // namespace net
