#pragma once
// SHA-256 and HMAC-SHA256, written here so that the plug-in carries no crypto
// library. Plain records on the stack; nothing allocates. Two compression
// engines give the same bits: the portable code, and one over the x86 SHA
// extensions that runs wherever the processor reports them.
#include <array>
#include <cstddef>
#include <cstdint>

namespace net {

using Sha256Digest = std::array<uint8_t, 32>;

enum class Sha256Engine : uint8_t {
  Portable,       // plain C++, every processor
  ShaExtensions,  // the x86 SHA extensions (with SSSE3 and SSE4.1)
};

// Whether this processor runs the engine; the portable one always.
bool Sha256EngineAvailable(Sha256Engine engine);
// The SHA extensions where available, else the portable code. The processor
// is asked once per process.
Sha256Engine FastestSha256Engine();

// Folds `count` whole 64-byte blocks into the state with an available engine.
void Sha256Blocks(Sha256Engine engine, uint32_t state[8], const uint8_t* blocks, size_t count);

// The running hash. Starts at the standard initial value with nothing absorbed.
struct Sha256Context {
  uint32_t state[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                       0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
  uint64_t byteCount = 0;
  uint8_t buffer[64] = {};
  uint32_t bufferLength = 0;
  Sha256Engine engine = FastestSha256Engine();
};

void Sha256Update(Sha256Context& context, const uint8_t* bytes, size_t length);
// Pads, compresses the last block(s) and yields the digest; the context is
// spent afterwards.
Sha256Digest Sha256Final(Sha256Context& context);

// A key made ready once: the hash states after its inner and after its outer
// pad block. A key that is fixed for a while (a direction key of a session)
// then costs each message only the message's own blocks and one outer block.
struct HmacSha256Key {
  uint32_t inner[8] = {};
  uint32_t outer[8] = {};
  Sha256Engine engine = Sha256Engine::Portable;
};
HmacSha256Key PrepareHmacSha256(const uint8_t* key, size_t keyLength, Sha256Engine engine = FastestSha256Engine());

Sha256Digest HmacSha256(const HmacSha256Key& key, const uint8_t* message, size_t messageLength);
Sha256Digest HmacSha256(const uint8_t* key, size_t keyLength, const uint8_t* message, size_t messageLength);

}  // namespace net
