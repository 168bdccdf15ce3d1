/*
 * Parses dotted IPv4 text into one number, reading four parts in turn and accepting the text only
 * when every character is used.
 */
#include "platform/udp.h"

namespace platform {

bool ParseIpv4Address(std::string_view text, uint32_t& address) {
  uint32_t result = 0;
  size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return false;
      ++pos;
    }
    size_t start = pos;
    uint32_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
      value = value * 10 + static_cast<uint32_t>(text[pos] - '0');
      ++pos;
    }
    size_t digits = pos - start;
    if (digits == 0 || value > 255) return false;
    // "010" would be octal to some readers and decimal to others.
    if (digits > 1 && text[start] == '0') return false;
    result = (result << 8) | value;
  }
  if (pos != text.size()) return false;
  address = result;
  return true;
}

}  // namespace platform
