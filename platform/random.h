#pragma once
// Random bytes from the operating system's own generator, for values an
// outsider must not guess (the handshake nonces).
#include <cstddef>
#include <cstdint>

namespace platform {

// Fills out with length bytes: BCryptGenRandom with the system-preferred
// generator on Windows. False when the system refused; out is then unusable.
bool FillSystemRandom(uint8_t* out, size_t length);

}  // namespace platform
