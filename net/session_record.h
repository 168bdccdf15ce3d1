#pragma once
// The session client's record: the session with the bridge as it stands.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "net/datagram.h"
#include "net/session_channel.h"
#include "platform/udp.h"

namespace net {

// Where the session's reports go (see net/net_log.h).
using NetLogSinkFn = void (*)(std::string_view text);

enum SessionState : uint32_t {
  kSessionIdle = 0,
  kSessionHello = 1,
  kSessionUp = 2,
};

using HandshakeNonce = std::array<uint8_t, 16>;

constexpr uint64_t kSilenceTimeoutMs = 10000;
constexpr uint64_t kFirstHelloBackoffMs = 500;
constexpr uint64_t kMaxHelloBackoffMs = 4000;
constexpr size_t kInboundQueueLimit = 1024;
constexpr int kReceivesPerTick = 64;
constexpr int32_t kServerHelloSize = 70;
constexpr uint64_t kStatusFileIntervalMs = 1000;
inline constexpr wchar_t kNetStatusFileName[] = L"QuorlatineNet.json";

struct BridgeSession {
  bool enabled = false;         // [Net] Enabled
  std::string configuredHost;   // [Net] BridgeHost: replaces every token's host when not empty
  uint16_t configuredPort = 0;  // [Net] BridgePort: replaces every token's port when not 0
  uint32_t helloWord = 1;
  uint64_t silenceTimeout = kSilenceTimeoutMs;
  uint32_t state = kSessionIdle;
  uint32_t sessionId = 0;
  SessionKey tokenKey = {};
  std::string bridgeHost;  // in use: the token's or the configured one
  uint16_t bridgePort = 0;
  SessionChannel channel;
  std::deque<InboundMessage> inbound;
  std::string error;  // the last transport error; only ever replaced
  uint32_t welcomes = 0;
  uint32_t sent = 0;
  uint32_t received = 0;
  platform::UdpSocket socket;
  bool socketLibraryStarted = false;
  platform::UdpEndpoint bridgeAddress;
  HandshakeNonce clientNonce = {};
  bool awaitingServerHello = false;
  bool clientInfoQueued = false;
  uint64_t nextHelloDue = 0;
  uint64_t helloBackoff = kFirstHelloBackoffMs;
  uint32_t helloCounter = 0;
  uint64_t nextStatusWrite = 0;
};

}  // namespace net
