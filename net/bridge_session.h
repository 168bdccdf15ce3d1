#pragma once
// The session client: at most one session with the bridge, an outside UDP
// peer named by the session token. TickSession drives it once per game frame
// while [Net] Enabled is on; the club and the taxi talk through
// SendSessionEvent and PopSessionEvent and fall back to their files while no
// session runs.
//
// Frame dispatch, once per game-process frame:
//   BridgeSession& s = GetBridgeSession();
//   if (s.enabled) { TickSession(s); WriteSessionStatusFileWhenDue(s, PluginFolder); }
// After every LoadConfig: ApplyNetSettings(GetBridgeSession(), PluginNetSettings).
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "net/datagram.h"
#include "net/net_settings.h"
#include "net/session_channel.h"
#include "platform/udp.h"

namespace net {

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
  bool enabled = false;        // [Net] Enabled
  std::string configuredHost;  // [Net] BridgeHost: replaces every token's host when not empty
  uint16_t configuredPort = 0; // [Net] BridgePort: replaces every token's port when not 0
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

// The one process-wide session, built on first use with the [Net] settings
// then in force; closes its socket at process exit.
BridgeSession& GetBridgeSession();
// Copies the [Net] settings into the session (start-up and every reload).
void ApplyNetSettings(BridgeSession& session, const NetSettings& settings);

void TickSession(BridgeSession& session);

// Adopts a token text (see the token capture); false for a malformed one,
// which leaves the running session alone.
bool AcceptToken(BridgeSession& session, std::string_view text);

// False when not enabled or idle (the caller writes the fallback file);
// otherwise true, whether or not the text was queued.
bool SendSessionEvent(BridgeSession& session, uint8_t tag, std::string_view text, bool reliable);
bool SendSessionEvent(uint8_t tag, std::string_view text, bool reliable);
// Moves the first queued inbound message of the tag into out; false when not
// enabled or none is queued.
bool PopSessionEvent(BridgeSession& session, uint8_t tag, std::string& out);
bool PopSessionEvent(uint8_t tag, std::string& out);

// The ClientInfo text sent once per token.
std::string ClientInfo();

// The direction keys of one handshake.
SessionKey DeriveDirectionKey(std::string_view label, const SessionKey& tokenKey, const HandshakeNonce& clientNonce,
                              const uint8_t* serverNonce);

// "QuorlatineNet.json": one JSON object on one line, no blank, no newline.
std::string FormatSessionStatusJson(const BridgeSession& session);
// Writes the status file into folder (which ends with its separator); false,
// silently, when it cannot be written.
bool WriteSessionStatusFile(const BridgeSession& session, const std::wstring& folder);
// While enabled, writes the file when its time has come, then waits 1000 ms.
void WriteSessionStatusFileWhenDue(BridgeSession& session, const std::wstring& folder);

}  // namespace net
