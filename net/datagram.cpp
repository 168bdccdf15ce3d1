/*
 * Builds and checks the bridge's sealed datagrams. BuildDatagram writes the magic, version, kind
 * and three little-endian words, then appends the first 16 bytes of an HMAC over everything before
 * it. Receivers call ParseDatagramHeader to route a datagram and VerifyPacketTag to authenticate
 * it.
 */
#include "net/datagram.h"

#include "net/sha256.h"

namespace net {

uint32_t ReadU32LE(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

void AppendU32LE(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
  out.push_back(uint8_t(value >> 16));
  out.push_back(uint8_t(value >> 24));
}

// Byte 1 is promoted to int before the shift, so the OR fits in 16 bits before narrowing.
uint16_t ReadU16LE(const uint8_t* bytes) { return uint16_t(bytes[0] | (bytes[1] << 8)); }

void AppendU16LE(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

std::vector<uint8_t> BuildDatagram(uint8_t kind, const SessionKey& key, uint32_t sessionId, uint32_t sequence,
                                   uint32_t ack, const std::vector<uint8_t>& payload) {
  // Prepares the key on every call. Callers sealing many datagrams under one key use the
  // HmacSha256Key overload to skip that work.
  return BuildDatagram(kind, PrepareHmacSha256(key.data(), key.size()), sessionId, sequence, ack, payload);
}

std::vector<uint8_t> BuildDatagram(uint8_t kind, const HmacSha256Key& key, uint32_t sessionId, uint32_t sequence,
                                   uint32_t ack, const std::vector<uint8_t>& payload) {
  // Example: a 1168-byte payload yields exactly 1200 bytes, the largest size ParseDatagramHeader
  // accepts. One byte more yields an empty vector.
  if (payload.size() > size_t(kMaxDatagramPayload)) return {};
  std::vector<uint8_t> out;
  out.reserve(payload.size() + kMinDatagramSize);
  out.push_back('Z');
  out.push_back('Q');
  out.push_back(kDatagramVersion);
  out.push_back(kind);
  AppendU32LE(out, sessionId);
  AppendU32LE(out, sequence);
  AppendU32LE(out, ack);
  out.insert(out.end(), payload.begin(), payload.end());
  Sha256Digest mac = HmacSha256(key, out.data(), out.size());
  out.insert(out.end(), mac.begin(), mac.begin() + kDatagramTagSize);
  return out;
}

bool ParseDatagramHeader(const uint8_t* bytes, int32_t length, DatagramHeader& out) {
  if (bytes == nullptr || length < kMinDatagramSize || length > kMaxDatagramSize) return false;
  if (bytes[0] != 'Z' || bytes[1] != 'Q' || bytes[2] != kDatagramVersion) return false;
  if (bytes[3] < kClientHello || bytes[3] > kUnhandledDatagram) return false;
  out.kind = bytes[3];
  out.sessionId = ReadU32LE(bytes + 4);
  out.sequence = ReadU32LE(bytes + 8);
  out.ack = ReadU32LE(bytes + 12);
  out.payloadOffset = kDatagramHeaderSize;
  // Example: a 40-byte datagram carries 40 - 32 = 8 payload bytes, starting at offset 16.
  out.payloadLength = length - kMinDatagramSize;
  return true;
}

bool VerifyPacketTag(const uint8_t* bytes, int32_t length, const SessionKey& key) {
  if (bytes == nullptr || length < kMinDatagramSize) return false;
  return VerifyPacketTag(bytes, length, PrepareHmacSha256(key.data(), key.size()));
}

bool VerifyPacketTag(const uint8_t* bytes, int32_t length, const HmacSha256Key& key) {
  if (bytes == nullptr || length < kMinDatagramSize) return false;
  // length is at least 32 here, so body is at least 16 and the tag is always the last 16 bytes.
  const size_t body = size_t(length) - kDatagramTagSize;
  Sha256Digest mac = HmacSha256(key, bytes, body);
  // The accumulator is volatile so that no optimiser turns the loop into an
  // early-exit comparison.
  volatile uint8_t difference = 0;
  for (int32_t i = 0; i < kDatagramTagSize; ++i) difference = uint8_t(difference | (mac[i] ^ bytes[body + i]));
  return difference == 0;
}

}  // namespace net
