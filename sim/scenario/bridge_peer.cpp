/*
 * Plays the bridge end of a session. Answer derives both direction keys as HMAC-SHA256 of the
 * token key over a label and the two nonces. It arms the SessionChannel with those keys swapped
 * and builds the server hello. Take parses each datagram heard and passes only data datagrams to
 * the channel, keeping a bounded tail of what it delivers. serverNonce must be filled before
 * Answer, which reads it both for the keys and for the hello.
 */
#include "sim/scenario/bridge_peer.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "net/session_labels.h"
#include "net/sha256.h"

namespace scenario {
namespace {

// The key derivation as a bridge writer reads it off the protocol notes.
net::SessionKey Derive(std::string_view label, const net::SessionKey& tokenKey, const uint8_t* clientNonce,
                       const uint8_t* serverNonce) {
  // The message is the label's bytes, then 16 bytes of client nonce, then 16 of server nonce, so
  // both pointers must hold at least 16 bytes.
  std::vector<uint8_t> message(label.begin(), label.end());
  message.insert(message.end(), clientNonce, clientNonce + 16);
  message.insert(message.end(), serverNonce, serverNonce + 16);
  return net::HmacSha256(tokenKey.data(), tokenKey.size(), message.data(), message.size());
}

}  // namespace

std::string HexBytes(const uint8_t* bytes, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

BridgePeer::BridgePeer(uint32_t sessionId, const net::SessionKey& tokenKey)
    : channel(sessionId), sessionId_(sessionId), tokenKey_(tokenKey) {}

std::string BridgePeer::TokenText(uint32_t sessionId, const net::SessionKey& key, const std::string& host,
                                  uint32_t port) {
  char id[9];
  std::snprintf(id, sizeof(id), "%08x", sessionId);
  // Example: session 0x1a2b on port 7777 gives "QLNET1 00001a2b <key, two hex digits a byte>
  // <host> 7777", the id always as eight zero-padded digits.
  return std::string("QLNET1 ") + id + ' ' + HexBytes(key.data(), key.size()) + ' ' + host + ' ' + std::to_string(port);
}

std::vector<uint8_t> BridgePeer::ServerHello(const uint8_t* clientNonce, uint32_t epoch, uint16_t heartbeatMs) const {
  // Sized once and filled: growing it by insert trips a false array-bounds
  // warning of the optimiser.
  std::vector<uint8_t> payload(32);
  std::memcpy(payload.data(), clientNonce, 16);
  std::memcpy(payload.data() + 16, serverNonce.data(), 16);
  net::AppendU32LE(payload, epoch);
  net::AppendU16LE(payload, heartbeatMs);
  return net::BuildDatagram(net::kServerHello, tokenKey_, sessionId_, 0, 0, payload);
}

std::vector<uint8_t> BridgePeer::Answer(const uint8_t* clientNonce, uint32_t epoch, uint16_t heartbeatMs,
                                        uint64_t now) {
  toBridgeKey = Derive(net::kClientToBridgeLabel, tokenKey_, clientNonce, serverNonce.data());
  toClientKey = Derive(net::kBridgeToClientLabel, tokenKey_, clientNonce, serverNonce.data());
  // The bridge's sending key is the client's receiving one, and back.
  channel.Arm(toClientKey, toBridgeKey, heartbeatMs, now);
  return ServerHello(clientNonce, epoch, heartbeatMs);
}

bool BridgePeer::Take(const uint8_t* bytes, size_t n, uint64_t now, net::DatagramHeader& header, bool& accepted) {
  accepted = false;
  // The parser takes the length as int32_t. A header that fails to parse is the only false return;
  // other kinds return true with accepted left false.
  if (!net::ParseDatagramHeader(bytes, static_cast<int32_t>(n), header)) return false;
  if (header.kind != net::kDataDatagram) return true;
  std::vector<net::InboundMessage> fresh;
  accepted = channel.AcceptDataFrame(bytes, static_cast<int32_t>(n), now, fresh);
  for (net::InboundMessage& m : fresh) delivered.push_back(std::move(m));
  deliveredCount += fresh.size();
  while (delivered.size() > kDeliveredKept) delivered.pop_front();
  return true;
}

}  // namespace scenario
