/*
 * Prints a float in nine significant digits for the trace.
 */
#include "sim/scenario/memory.h"

#include <cstdio>

namespace scenario {

std::string F(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", static_cast<double>(v));
  return b;
}

}  // namespace scenario
