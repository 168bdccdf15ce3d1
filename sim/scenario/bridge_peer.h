#pragma once
// The far end of a bridge session apart from its socket and its clock,
// written from the protocol notes (docs/bridge-protocol.md): it answers a
// client hello with a server hello, derives the direction keys itself and
// runs its data side on a SessionChannel with the two keys swapped. The
// tests' loopback bridge (sim/bridge_end.h) puts it on a socket of its own;
// the scenario world's bridge (sim/scenario/bridge_world.h) steps it between
// frames on both hosts. Plain code of the session's wire format, which the
// DLL host builds with -m32 as well.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "net/datagram.h"
#include "net/session_channel.h"

namespace scenario {

class BridgePeer {
 public:
  BridgePeer(uint32_t sessionId, const net::SessionKey& tokenKey);

  uint32_t SessionId() const { return sessionId_; }
  const net::SessionKey& TokenKey() const { return tokenKey_; }
  // "QLNET1 <id> <key> <host> <port>": the token a client script puts on the
  // clipboard for this bridge.
  static std::string TokenText(uint32_t sessionId, const net::SessionKey& key, const std::string& host, uint32_t port);

  // A server hello echoing the client nonce, with serverNonce; not sent.
  std::vector<uint8_t> ServerHello(const uint8_t* clientNonce, uint32_t epoch, uint16_t heartbeatMs) const;
  // Answers the client hello with that nonce: derives both keys from it and
  // serverNonce, arms the data side at `now` (its clock's ms) and gives the
  // server hello to send.
  std::vector<uint8_t> Answer(const uint8_t* clientNonce, uint32_t epoch, uint16_t heartbeatMs, uint64_t now);
  // A datagram heard from the client: false when its header is not a
  // bridge datagram's. A data datagram goes through the data side, which
  // adds what it delivers to `delivered`; accepted says whether it took it
  // (false for every other kind).
  bool Take(const uint8_t* bytes, size_t n, uint64_t now, net::DatagramHeader& header, bool& accepted);

  // The data side: what the bridge queues to send, and the texts the client
  // delivered to it, oldest first. A session of hours delivers a text or
  // more a frame, so only the last kDeliveredKept stay, far more than one
  // datagram carries; deliveredCount counts all of them.
  static constexpr size_t kDeliveredKept = 1024;
  net::SessionChannel channel;
  std::deque<net::InboundMessage> delivered;
  uint64_t deliveredCount = 0;

  // Hands `take` each text delivered after the first `seen` of all (those
  // no longer kept are passed over) and counts `seen` on past them.
  template <class Take>
  void TakeDeliveredSince(uint64_t& seen, Take take) const {
    const uint64_t firstKept = deliveredCount - delivered.size();
    if (seen < firstKept) seen = firstKept;
    for (; seen < deliveredCount; ++seen) take(delivered[static_cast<size_t>(seen - firstKept)]);
  }

  std::array<uint8_t, 16> serverNonce = {};
  net::SessionKey toBridgeKey = {};
  net::SessionKey toClientKey = {};

 private:
  uint32_t sessionId_;
  net::SessionKey tokenKey_;
};

// Lower-case hexadecimal, two digits a byte.
std::string HexBytes(const uint8_t* bytes, size_t n);

}  // namespace scenario
