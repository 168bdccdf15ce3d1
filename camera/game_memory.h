#pragma once
// The one test the free camera makes before it reads game memory.
#include <cstddef>
#include <cstdint>

#include "game/binding.h"

namespace camera {

// [at, at + n) is committed and readable; a null address never is.
inline bool Readable(uintptr_t at, size_t n) {
  return at != 0 && game::IsMemoryRangeReadable(reinterpret_cast<const void*>(at), n);
}

}  // namespace camera
