#include "core/text_format.h"

#include <charconv>
#include <cmath>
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

std::string FormatDefaultDouble(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return std::string(buffer, r.ptr);
}

}  // namespace core
