#include "core/text_format.h"

#include <cstdio>

namespace core {

namespace {
std::string Format32(const char* format, uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), format, static_cast<unsigned>(value));
  return buffer;
}
}  // namespace

std::string FormatHex32Lower(uint32_t value) { return Format32("%08x", value); }
std::string FormatHex(uint32_t value) { return Format32("0x%X", value); }
std::string FormatHex32(uint32_t value) { return Format32("%08X", value); }

}  // namespace core
