#pragma once
// Calls a Windows function of the host table the way the DLL does: through
// the address its import slot would hold, with the Windows signature.
#include <cstdio>
#include <cstdlib>

#include "exports.h"
#include "win32.h"

namespace dllhost {

template <class Fn>
Fn Api(const char* dll, const char* name) {
  const void* p = FindHostExport(dll, name);
  if (!p) {
    std::fprintf(stderr, "dllhost: the host has no %s!%s\n", dll, name);
    std::abort();
  }
  return reinterpret_cast<Fn>(const_cast<void*>(p));
}

}  // namespace dllhost
