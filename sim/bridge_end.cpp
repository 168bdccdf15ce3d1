#include "sim/bridge_end.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "net/session_labels.h"
#include "net/sha256.h"
#include "platform/clock.h"

using namespace net;

namespace sim {
namespace {

// The key derivation as a bridge writer reads it off the protocol notes.
net::SessionKey Derive(std::string_view label, const net::SessionKey& tokenKey, const uint8_t* clientNonce,
                       const uint8_t* serverNonce) {
  std::vector<uint8_t> message(label.begin(), label.end());
  message.insert(message.end(), clientNonce, clientNonce + 16);
  message.insert(message.end(), serverNonce, serverNonce + 16);
  return net::HmacSha256(tokenKey.data(), tokenKey.size(), message.data(), message.size());
}

}  // namespace

BridgeEnd::BridgeEnd(uint32_t sessionId, const net::SessionKey& tokenKey)
    : channel(sessionId), sessionId_(sessionId), tokenKey_(tokenKey) {
  socket_.Open();
  socket_.Bind(platform::UdpEndpoint{platform::kIpv4Loopback, 0}, true);
  platform::UdpEndpoint local;
  socket_.LocalEndpoint(local);
  port_ = local.port;
}

std::string BridgeEnd::TokenText(uint32_t sessionId, const net::SessionKey& key, const std::string& host,
                                 uint32_t port) {
  char id[9];
  std::snprintf(id, sizeof(id), "%08x", sessionId);
  std::string text = "QLNET1 ";
  text += id;
  text += ' ';
  for (uint8_t b : key) {
    char hex[3];
    std::snprintf(hex, sizeof(hex), "%02x", b);
    text += hex;
  }
  text += ' ' + host + ' ' + std::to_string(port);
  return text;
}

std::string BridgeEnd::Token() const { return TokenText(sessionId_, tokenKey_, "127.0.0.1", port_); }

size_t BridgeEnd::Receive(size_t atLeast, int maxWaitMs) {
  size_t got = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxWaitMs);
  while (true) {
    uint8_t buffer[4096];
    size_t n = 0;
    platform::UdpEndpoint from;
    const int32_t e = socket_.ReceiveFrom(buffer, sizeof(buffer), n, from);
    if (e == platform::kSocketOk) {
      client_ = from;
      HeardDatagram h{std::vector<uint8_t>(buffer, buffer + n), {}};
      if (net::ParseDatagramHeader(buffer, int32_t(n), h.header) && h.header.kind == net::kDataDatagram)
        channel.AcceptDataFrame(buffer, int32_t(n), platform::TickCount64(), delivered);
      heard.push_back(std::move(h));
      ++got;
      continue;
    }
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

std::vector<uint8_t> BridgeEnd::ServerHello(const uint8_t* clientNonce, uint32_t epoch, uint16_t heartbeatMs) const {
  // Sized once and filled: growing it by insert trips a false array-bounds
  // warning of the optimiser.
  std::vector<uint8_t> payload(32);
  std::memcpy(payload.data(), clientNonce, 16);
  std::memcpy(payload.data() + 16, serverNonce.data(), 16);
  net::AppendU32LE(payload, epoch);
  net::AppendU16LE(payload, heartbeatMs);
  return net::BuildDatagram(net::kServerHello, tokenKey_, sessionId_, 0, 0, payload);
}

bool BridgeEnd::AnswerLatestHello(uint32_t epoch, uint16_t heartbeatMs) {
  const std::vector<HeardDatagram> hellos = Hellos();
  if (hellos.empty()) return false;
  const uint8_t* clientNonce = hellos.back().bytes.data() + net::kDatagramHeaderSize;
  for (uint8_t& b : serverNonce) b = nonceSeed_++;
  toBridgeKey = Derive(net::kClientToBridgeLabel, tokenKey_, clientNonce, serverNonce.data());
  toClientKey = Derive(net::kBridgeToClientLabel, tokenKey_, clientNonce, serverNonce.data());
  channel.Arm(toClientKey, toBridgeKey, heartbeatMs, platform::TickCount64());
  SendRaw(ServerHello(clientNonce, epoch, heartbeatMs));
  return true;
}

void BridgeEnd::SendRaw(const std::vector<uint8_t>& bytes) { socket_.SendTo(bytes.data(), bytes.size(), client_); }

size_t BridgeEnd::Flush(bool force) {
  const auto datagrams = channel.PackOutgoing(platform::TickCount64(), force);
  for (const auto& d : datagrams) SendRaw(d);
  return datagrams.size();
}

}  // namespace sim
