#pragma once
// The bridge datagram: a 16-byte header, a payload and a 16-byte tag (the
// truncated HMAC-SHA256 of header and payload). Integers are little-endian.
// Everything here is a pure function of its arguments.
#include <array>
#include <cstdint>
#include <vector>

#include "net/sha256.h"

namespace net {

using SessionKey = std::array<uint8_t, 32>;

constexpr int32_t kDatagramHeaderSize = 16;
constexpr int32_t kDatagramTagSize = 16;
constexpr int32_t kMinDatagramSize = kDatagramHeaderSize + kDatagramTagSize;  // empty payload
constexpr int32_t kMaxDatagramSize = 1200;
constexpr int32_t kMaxDatagramPayload = kMaxDatagramSize - kMinDatagramSize;  // 1168
constexpr uint8_t kDatagramVersion = 1;

enum DatagramKind : uint8_t {
  kClientHello = 1,
  kServerHello = 2,
  kDataDatagram = 3,
  kUnhandledDatagram = 4,  // passes the header check; nothing handles it
};

struct DatagramHeader {
  uint8_t kind = 0;
  uint32_t sessionId = 0;
  uint32_t sequence = 0;
  uint32_t ack = 0;
  int32_t payloadOffset = 0;  // always kDatagramHeaderSize
  int32_t payloadLength = 0;  // whole length - 32
};

// Least significant byte first, from any alignment.
uint32_t ReadU32LE(const uint8_t* bytes);
void AppendU32LE(std::vector<uint8_t>& out, uint32_t value);
uint16_t ReadU16LE(const uint8_t* bytes);
void AppendU16LE(std::vector<uint8_t>& out, uint16_t value);

// The whole sealed datagram, or an empty vector when the payload exceeds 1168
// bytes (nothing is sent then).
std::vector<uint8_t> BuildDatagram(uint8_t kind, const SessionKey& key, uint32_t sessionId, uint32_t sequence,
                                   uint32_t ack, const std::vector<uint8_t>& payload);
// The same under a key made ready once (the direction keys of a session).
std::vector<uint8_t> BuildDatagram(uint8_t kind, const HmacSha256Key& key, uint32_t sessionId, uint32_t sequence,
                                   uint32_t ack, const std::vector<uint8_t>& payload);

// Checks the length (32..1200), magic, version and kind (1..4) only; the tag is
// checked by VerifyPacketTag. Nothing in out changes on false.
bool ParseDatagramHeader(const uint8_t* bytes, int32_t length, DatagramHeader& out);

// True when the last 16 bytes are the truncated HMAC-SHA256 of the rest under
// key. The comparison runs over all 16 bytes whatever differs, so the time it
// takes tells nothing about where a forged tag went wrong.
bool VerifyPacketTag(const uint8_t* bytes, int32_t length, const SessionKey& key);
bool VerifyPacketTag(const uint8_t* bytes, int32_t length, const HmacSha256Key& key);

}  // namespace net
