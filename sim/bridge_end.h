#pragma once
// The far end of a bridge session over loopback UDP, for the tests and the
// taxi bridge tool: the protocol side the scenario world's bridge plays too
// (sim/scenario/bridge_peer.h), on a socket of its own and the host's tick
// clock. Tests steer it by hand (what to answer, when, and with which
// faults) and read what the client sent.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "net/datagram.h"
#include "net/session_channel.h"
#include "platform/udp.h"
#include "sim/scenario/bridge_peer.h"

namespace sim {

struct HeardDatagram {
  std::vector<uint8_t> bytes;
  net::DatagramHeader header;
};

class BridgeEnd : public scenario::BridgePeer {
 public:
  // Binds 127.0.0.1 on a free port.
  BridgeEnd(uint32_t sessionId, const net::SessionKey& tokenKey);

  uint16_t Port() const { return port_; }
  // "QLNET1 <id> <key> 127.0.0.1 <port>" for this bridge.
  std::string Token() const;

  // Takes in every datagram waiting now; waits (real time, bounded) until at
  // least atLeast new ones came. Data datagrams go through the data side.
  // Returns how many arrived.
  size_t Receive(size_t atLeast = 0, int maxWaitMs = 2000);

  // Every datagram heard from the client, in order, and the client hellos
  // among them.
  std::vector<HeardDatagram> heard;
  std::vector<HeardDatagram> Hellos() const;

  // Answers the latest client hello: derives the keys, arms the data side and
  // sends the server hello. False when no hello was heard.
  bool AnswerLatestHello(uint32_t epoch = 7, uint16_t heartbeatMs = 0);
  void SendRaw(const std::vector<uint8_t>& bytes);

  // Packs and sends what the data side has due now (tick clock).
  size_t Flush(bool force = true);

 private:
  platform::UdpSocket socket_;
  uint16_t port_ = 0;
  platform::UdpEndpoint client_;
  uint8_t nonceSeed_ = 0x40;
};

}  // namespace sim
