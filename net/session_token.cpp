/*
 * Parses and recognizes session token texts, requiring exactly the documented layout with no
 * signs, extra blanks or other prefixes. SplitExactly cuts the text into a fixed number of fields,
 * and every field is checked before any of out is written.
 */
#include "net/session_token.h"

#include <array>

namespace net {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool AllHex(std::string_view s) {
  for (char c : s)
    if (HexValue(c) < 0) return false;
  return true;
}

bool AllDecimal(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

uint32_t DecimalValue(std::string_view s) {
  uint32_t v = 0;
  // Called only on at most five decimal digits, so 99999 is the largest result and no overflow
  // occurs.
  for (char c : s) v = v * 10 + uint32_t(c - '0');
  return v;
}

// Splits at every occurrence of sep; false when there are not exactly n parts.
template <size_t N>
bool SplitExactly(std::string_view text, char sep, std::array<std::string_view, N>& parts) {
  size_t count = 0;
  size_t start = 0;
  while (true) {
    size_t end = text.find(sep, start);
    // Checked before writing, so a text with too many separators returns false without writing
    // past parts.
    if (count == N) return false;
    // Adjacent separators give empty parts, so a doubled blank leaves an empty field that every
    // field check refuses.
    parts[count++] = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return count == N;
}

bool IsTokenHost(std::string_view host) {
  std::array<std::string_view, 4> parts;
  if (!SplitExactly(host, '.', parts)) return false;
  for (std::string_view p : parts)
    if (p.empty() || p.size() > 3 || !AllDecimal(p) || DecimalValue(p) > 255) return false;
  return true;
}

}  // namespace

bool ParseSessionToken(std::string_view text, SessionToken& out) {
  std::array<std::string_view, 5> f;
  if (!SplitExactly(text, ' ', f)) return false;
  if (f[0] != "QLNET1") return false;
  if (f[1].size() != 8 || !AllHex(f[1])) return false;
  if (f[2].size() != 64 || !AllHex(f[2])) return false;
  if (!IsTokenHost(f[3])) return false;
  if (f[4].empty() || f[4].size() > 5 || !AllDecimal(f[4])) return false;
  const uint32_t port = DecimalValue(f[4]);
  if (port < 1 || port > 65535) return false;
  uint32_t id = 0;
  // Eight hex digits fill exactly 32 bits; an id of 00000000 is refused.
  for (char c : f[1]) id = id << 4 | uint32_t(HexValue(c));
  if (id == 0) return false;

  out.sessionId = id;
  for (size_t i = 0; i < out.key.size(); ++i)
    out.key[i] = uint8_t(HexValue(f[2][2 * i]) << 4 | HexValue(f[2][2 * i + 1]));
  out.host.assign(f[3]);
  out.port = uint16_t(port);
  return true;
}

std::string_view CutLineEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool IsTokenCandidate(std::string_view text) {
  // The first seven characters must equal the prefix including its blank; the upper bound is
  // strict, so a text of exactly 200 characters is no candidate.
  return text.size() >= kTokenPrefix.size() && text.size() < kTokenTextLimit && text.substr(0, 7) == kTokenPrefix;
}

}  // namespace net
