/*
 * Plays the server end of a bridge session on its own loopback UDP socket and keeps everything the
 * client sent. The constructor binds a port the system picks and records it for Token. Receive
 * drains the socket into heard, feeding each datagram through the inherited Take and remembering
 * its sender as the client. SendRaw, Flush and AnswerLatestHello all send to that remembered
 * client, so Receive must have heard the client before any reply reaches it.
 */
#include "sim/bridge_end.h"

#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace sim {

BridgeEnd::BridgeEnd(uint32_t sessionId, const net::SessionKey& tokenKey) : BridgePeer(sessionId, tokenKey) {
  socket_.Open();
  // Port 0 lets the system choose a free port; LocalEndpoint then reads back which one.
  socket_.Bind(platform::UdpEndpoint{platform::kIpv4Loopback, 0}, true);
  platform::UdpEndpoint local;
  socket_.LocalEndpoint(local);
  port_ = local.port;
}

std::string BridgeEnd::Token() const { return TokenText(SessionId(), TokenKey(), "127.0.0.1", port_); }

size_t BridgeEnd::Receive(size_t atLeast, int maxWaitMs) {
  size_t got = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxWaitMs);
  while (true) {
    uint8_t buffer[4096];
    size_t n = 0;
    platform::UdpEndpoint from;
    const int32_t e = socket_.ReceiveFrom(buffer, sizeof(buffer), n, from);
    if (e == platform::kSocketOk) {
      // The latest sender becomes the target of every later send.
      client_ = from;
      HeardDatagram h{std::vector<uint8_t>(buffer, buffer + n), {}};
      bool accepted = false;
      // Take fills in the header kept with the bytes; its accepted verdict is not used here.
      Take(buffer, n, platform::TickCount64(), h.header, accepted);
      heard.push_back(std::move(h));
      ++got;
      continue;
    }
    // Reached only when nothing is waiting, so every queued datagram is taken in first, even after
    // atLeast is met; with atLeast 0 it returns as soon as the queue is empty.
    if (got >= atLeast || std::chrono::steady_clock::now() >= deadline) return got;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::vector<HeardDatagram> BridgeEnd::Hellos() const {
  std::vector<HeardDatagram> out;
  for (const HeardDatagram& h : heard)
    if (h.header.kind == net::kClientHello) out.push_back(h);
  return out;
}

bool BridgeEnd::AnswerLatestHello(uint32_t epoch, uint16_t heartbeatMs) {
  const std::vector<HeardDatagram> hellos = Hellos();
  if (hellos.empty()) return false;
  // The client nonce sits right after the header in the last hello's bytes.
  const uint8_t* clientNonce = hellos.back().bytes.data() + net::kDatagramHeaderSize;
  // The server nonce counts up from nonceSeed_ and carries on across answers, wrapping at 256, so
  // consecutive answers get different bytes.
  for (uint8_t& b : serverNonce) b = nonceSeed_++;
  SendRaw(Answer(clientNonce, epoch, heartbeatMs, platform::TickCount64()));
  return true;
}

void BridgeEnd::SendRaw(const std::vector<uint8_t>& bytes) { socket_.SendTo(bytes.data(), bytes.size(), client_); }

size_t BridgeEnd::Flush(bool force) {
  const auto datagrams = channel.PackOutgoing(platform::TickCount64(), force);
  for (const auto& d : datagrams) SendRaw(d);
  return datagrams.size();
}

}  // namespace sim
