/*
 * Fills a buffer from the system's preferred random generator. A length the call's 32-bit count
 * cannot hold is refused.
 */
#include <windows.h>
#include <bcrypt.h>

#include "platform/random.h"

namespace platform {

bool FillSystemRandom(uint8_t* out, size_t length) {
  if (length > 0xFFFFFFFFu) return false;
  NTSTATUS status = BCryptGenRandom(nullptr, out, static_cast<ULONG>(length), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  return status >= 0;
}

}  // namespace platform
