/*
 * Builds inputs for the session channel tests and reads their outputs back. KeyOf makes a
 * repeatable key from one byte, and FromHex and ToHex convert between bytes and lower-case hex.
 * Records concatenates records through SessionChannel::WriteRecord, so test payloads are written
 * by the channel's own writer. RecordsOf goes the other way: it parses a sealed datagram's header,
 * then splits its payload back into records. Tests use Records to build datagrams for
 * AcceptDataFrame and RecordsOf to inspect what PackOutgoing produced.
 */
#pragma once
// Small helpers shared by the session tests: hex texts, keys and hand-made
// records and datagrams from the bridge's side.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/datagram.h"
#include "net/session_channel.h"

using namespace net;

namespace nettest {

// Reads two characters per byte, so a trailing odd character is ignored; `| 0x20` folds upper case
// to lower, so "0A" and "0a" both give 0x0a.
inline std::vector<uint8_t> FromHex(std::string_view hex) {
  auto nibble = [](char c) -> uint8_t {
    return uint8_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  };
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  return out;
}

inline std::string ToHex(const uint8_t* bytes, size_t length) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// Byte i is seed + 7·i modulo 256, so KeyOf(1) begins 01 08 0f; byte 0 is the seed itself, so
// different seeds always give different keys.
inline net::SessionKey KeyOf(uint8_t seed) {
  net::SessionKey key;
  for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(seed + i * 7);
  return key;
}

// WriteRecord's result is not checked here, so a record it refuses adds no bytes and simply drops
// out of the payload.
inline std::vector<uint8_t> Records(const std::vector<net::WireRecord>& records) {
  std::vector<uint8_t> out;
  for (const auto& r : records) net::SessionChannel::WriteRecord(out, r.kind, r.tag, r.text, r.sequence);
  return out;
}

inline net::WireRecord Reliable(uint32_t sequence, uint8_t tag, std::string text) {
  return {net::kReliableRecord, tag, sequence, std::move(text)};
}
// Latest records carry sequence 0 on the wire; only reliable records are numbered.
inline net::WireRecord Latest(uint8_t tag, std::string text) { return {net::kLatestRecord, tag, 0, std::move(text)}; }

// The records of a sealed datagram; fails the test when it does not parse.
inline std::vector<net::WireRecord> RecordsOf(const std::vector<uint8_t>& datagram) {
  net::DatagramHeader header;
  std::vector<net::WireRecord> records;
  // A header that does not parse gives an empty list; whether ParseRecords consumed the whole
  // payload is not checked, so callers assert on what comes back.
  if (!net::ParseDatagramHeader(datagram.data(), int32_t(datagram.size()), header)) return {};
  net::SessionChannel::ParseRecords(datagram.data() + header.payloadOffset, header.payloadLength, records);
  return records;
}

}  // namespace nettest
