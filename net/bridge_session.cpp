/*
 * Runs the client side of the single bridge session over UDP. AcceptToken resets the session to
 * the hello state, and TickSession then opens the socket, drains datagrams and resends the client
 * hello with doubling backoff. A verified server hello arms the channel with two derived direction
 * keys. After that each tick flushes outgoing datagrams until a silence forces a new handshake.
 * Club-control and taxi-step messages wait in the inbound queue for PopSessionEvent.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/text_format.h"
#include "game/binding.h"
#include "net/bridge_session.h"
#include "net/net_log.h"
#include "net/session_labels.h"
#include "net/session_token.h"
#include "net/sha256.h"
#include "net/state.h"
#include "net/token_hook.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace net {
namespace {

constexpr size_t kReceiveBuffer = 2048;
constexpr size_t kNonceSize = 16;

void SendDatagram(BridgeSession& s, const std::vector<uint8_t>& d) {
  // An empty vector is BuildDatagram's sign of an oversized payload, so nothing is sent for it.
  // The sent counter counts only sends that the socket reported as done.
  if (!d.empty() && s.socket.Send(d.data(), d.size()) == platform::kSocketOk) ++s.sent;
}

void SendDatagrams(BridgeSession& s, const std::vector<std::vector<uint8_t>>& datagrams) {
  for (const std::vector<uint8_t>& d : datagrams) SendDatagram(s, d);
}

bool OpenBridgeSocket(BridgeSession& s) {
  if (!s.socketLibraryStarted) {
    if (platform::StartSocketLibrary() != platform::kSocketOk) {
      s.error = "WSAStartup";
      return false;
    }
    s.socketLibraryStarted = true;
  }
  uint32_t address = 0;
  if (!platform::ParseIpv4Address(s.bridgeHost, address)) {
    // Nothing to retry with: the session waits for the next token.
    s.error = "bad host";
    s.state = kSessionIdle;
    return false;
  }
  s.bridgeAddress = platform::UdpEndpoint{address, s.bridgePort};
  // A failed open or connect leaves the state unchanged, so the next TickSession, finding no open
  // socket, tries again.
  if (int32_t e = s.socket.Open(); e != platform::kSocketOk) {
    s.error = "socket " + std::to_string(e);
    return false;
  }
  s.socket.IgnorePortUnreachable();
  if (int32_t e = s.socket.Connect(s.bridgeAddress); e != platform::kSocketOk) {
    s.error = "connect " + std::to_string(e);
    s.socket.Close();
    return false;
  }
  return true;
}

void SendClientHello(BridgeSession& s, uint64_t now) {
  HandshakeNonce nonce;
  // Without random bytes no hello goes out and nextHelloDue is untouched, so the next tick tries
  // again.
  if (!platform::FillSystemRandom(nonce.data(), nonce.size())) {
    s.error = "rng";
    return;
  }
  s.clientNonce = nonce;
  s.awaitingServerHello = true;
  // Backoff example with a first wait b: hellos go at t, t+b, t+3b, t+7b and so on, each wait
  // doubling until it is capped at kMaxHelloBackoffMs.
  s.nextHelloDue = now + s.helloBackoff;
  s.helloBackoff = std::min(2 * s.helloBackoff, kMaxHelloBackoffMs);
  std::vector<uint8_t> payload(s.clientNonce.begin(), s.clientNonce.end());
  AppendU32LE(payload, s.helloWord);
  ++s.helloCounter;
  std::vector<uint8_t> hello = BuildDatagram(kClientHello, s.tokenKey, s.sessionId, s.helloCounter, 0, payload);
  if (s.socket.IsOpen()) SendDatagram(s, hello);
}

void AcceptServerHello(BridgeSession& s, const uint8_t* bytes, int32_t length, uint64_t now) {
  // Only an exact-size server hello that is tagged under the token key and echoes the current
  // client nonce is taken. An answer to an earlier hello's nonce fails the comparison.
  if (length != kServerHelloSize || !VerifyPacketTag(bytes, length, s.tokenKey)) return;
  const uint8_t* payload = bytes + kDatagramHeaderSize;
  if (std::memcmp(payload, s.clientNonce.data(), kNonceSize) != 0) return;
  // Payload layout: the echoed client nonce at 0, the server nonce at 16, the epoch at 32 and the
  // heartbeat at 36.
  const uint8_t* serverNonce = payload + 16;
  const uint32_t epoch = ReadU32LE(payload + 32);
  const uint16_t heartbeat = ReadU16LE(payload + 36);

  const SessionKey toBridge = DeriveDirectionKey(kClientToBridgeLabel, s.tokenKey, s.clientNonce, serverNonce);
  const SessionKey toClient = DeriveDirectionKey(kBridgeToClientLabel, s.tokenKey, s.clientNonce, serverNonce);
  s.awaitingServerHello = false;
  s.channel.Arm(toBridge, toClient, heartbeat, now);
  ++s.welcomes;
  s.state = kSessionUp;
  NetLog("session " + core::FormatHex32Lower(s.sessionId) + " up (bridge epoch " + std::to_string(epoch) + ")");
  // Client info is queued at most once per token. A handshake after a timeout keeps the flag, and
  // only AcceptToken clears it.
  if (!s.clientInfoQueued) {
    s.clientInfoQueued = true;
    s.channel.QueueSessionMessage(kTagClientInfo, ClientInfo(), true);
  }
  SendDatagrams(s, s.channel.PackOutgoing(now, true));
}

void AcceptData(BridgeSession& s, const uint8_t* bytes, int32_t length, uint64_t now) {
  std::vector<InboundMessage> delivered;
  if (!s.channel.AcceptDataFrame(bytes, length, now, delivered)) return;
  for (InboundMessage& m : delivered) {
    // Only reliable club-control and latest-value taxi-step messages are kept; everything else the
    // channel delivers is dropped here.
    const bool wanted = (m.reliable && m.tag == kTagClubControl) || (!m.reliable && m.tag == kTagTaxiStep);
    if (!wanted) continue;
    if (!m.reliable) {
      // A newer latest value makes every queued one of its tag stale.
      const uint8_t tag = m.tag;
      std::erase_if(s.inbound, [tag](const InboundMessage& q) { return q.tag == tag; });
    }
    s.inbound.push_back(std::move(m));
  }
  // One datagram can deliver hundreds of messages (a gap in the reliable
  // numbering closing at once); the bound holds whatever arrived.
  while (s.inbound.size() > kInboundQueueLimit) s.inbound.pop_front();
}

void PumpSessionReceive(BridgeSession& s) {
  uint8_t buffer[kReceiveBuffer];
  // At most kReceivesPerTick datagrams are read per tick; the rest wait in the socket for the next
  // one.
  for (int i = 0; i < kReceivesPerTick; ++i) {
    size_t n = 0;
    const int32_t e = s.socket.Receive(buffer, sizeof(buffer), n);
    if (e != platform::kSocketOk) {
      // Would-block ends the drain normally. Connection reset and oversize errors also end it
      // without recording an error.
      if (e != platform::kSocketErrorWouldBlock && e != platform::kSocketErrorConnectionReset &&
          e != platform::kSocketErrorMessageSize)
        s.error = "recv " + std::to_string(e);
      return;
    }
    DatagramHeader header;
    const int32_t length = int32_t(n);
    // Malformed headers and datagrams of other sessions are skipped without being counted. The
    // received counter counts the rest, before any tag check.
    if (!ParseDatagramHeader(buffer, length, header) || header.sessionId != s.sessionId) continue;
    ++s.received;
    const uint64_t now = platform::TickCount64();
    if (header.kind == kServerHello && s.awaitingServerHello)
      AcceptServerHello(s, buffer, length, now);
    else if (header.kind == kDataDatagram && s.state == kSessionUp)
      AcceptData(s, buffer, length, now);
  }
}

// One line per run (the flag lives in the net state record): the first text
// the channel refused, with why. A refusal is a caller's fault or a bridge
// that stopped acknowledging, and it repeats; one line tells which.
void ReportRefusedText(const BridgeSession& s, uint8_t tag, std::string_view line, bool reliable) {
  if (!core::BoundState<NetState>::IsBound() || Net().refusedTextLogged) return;
  Net().refusedTextLogged = true;
  std::string why;
  // The reason is chosen in order: too long first, then a bad byte, and otherwise the reliable
  // queue is taken to be at its limit.
  if (line.size() > kMaxSessionText)
    why = "longer than " + std::to_string(kMaxSessionText) + " bytes";
  else if (!IsValidSessionText(line))
    why = "a byte outside 0x20..0x7E";
  else
    why = std::to_string(s.channel.unacked.size()) + " reliable texts unacknowledged (the limit)";
  const SessionTagInfo* info = FindSessionTag(tag);
  NetLog(std::string("session text refused, not sent: ") + (info ? info->name : "tag") + " (" + std::to_string(tag) +
         (reliable ? ", reliable), " : ", latest), ") + std::to_string(line.size()) + " bytes, " + why +
         "; further refusals of this run are not logged");
}

std::string StripLineEnds(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

BridgeSession& GetBridgeSession() { return Net().session; }

void ApplyNetSettings(BridgeSession& session, const NetSettings& settings) {
  session.enabled = settings.Enabled;
  session.configuredHost = settings.BridgeHost;
  session.configuredPort = settings.BridgePort;
}

SessionKey DeriveDirectionKey(std::string_view label, const SessionKey& tokenKey, const HandshakeNonce& clientNonce,
                              const uint8_t* serverNonce) {
  // The message is the first kKeyLabelSize bytes of label, then the client nonce, then the server
  // nonce, and its HMAC under the token key is the direction key. label must hold at least
  // kKeyLabelSize bytes.
  uint8_t message[kKeyLabelSize + 2 * kNonceSize];
  std::memcpy(message, label.data(), kKeyLabelSize);
  std::memcpy(message + kKeyLabelSize, clientNonce.data(), kNonceSize);
  std::memcpy(message + kKeyLabelSize + kNonceSize, serverNonce, kNonceSize);
  return HmacSha256(tokenKey.data(), tokenKey.size(), message, sizeof(message));
}

std::string ClientInfo() {
  return std::string("asi=Quorlatine qlnet=1 hook=") + (GetTokenHookState().installed ? "1" : "0");
}

bool AcceptToken(BridgeSession& s, std::string_view text) {
  SessionToken token;
  if (!ParseSessionToken(text, token)) {
    NetLog("ignored malformed token");
    return false;
  }
  // Caught again while it runs: the running session stays.
  if (s.state != kSessionIdle && token.sessionId == s.sessionId && token.key == s.tokenKey) return true;

  s.sessionId = token.sessionId;
  s.tokenKey = token.key;
  // A configured host and a nonzero configured port each override the token's value on their own.
  s.bridgeHost = s.configuredHost.empty() ? token.host : s.configuredHost;
  s.bridgePort = s.configuredPort != 0 ? s.configuredPort : token.port;
  // A new token discards the old channel, the inbound queue and the socket. The next tick reopens
  // the socket and sends a hello at once, since nextHelloDue is 0.
  s.channel = SessionChannel(s.sessionId);
  s.inbound.clear();
  s.state = kSessionHello;
  s.nextHelloDue = 0;
  s.helloBackoff = kFirstHelloBackoffMs;
  s.clientInfoQueued = false;
  s.socket.Close();
  NetLog("token received for session " + core::FormatHex32Lower(s.sessionId) + "; bridge " + s.bridgeHost + ":" +
         std::to_string(s.bridgePort));
  return true;
}

void TickSession(BridgeSession& s) {
  if (!s.enabled) return;
  InstallTokenHook();
  std::string token;
  // The pending token is taken before the idle check, so a first token starts its session within
  // the same tick.
  if (TakePendingToken(token)) AcceptToken(s, token);

  if (s.state == kSessionIdle) return;
  if (!s.socket.IsOpen() && !OpenBridgeSocket(s)) return;
  PumpSessionReceive(s);
  const uint64_t now = platform::TickCount64();

  if (s.state == kSessionUp) {
    if (now - s.channel.lastReceive > s.silenceTimeout) {
      NetLog("session timed out; new handshake");
      // A timeout keeps the socket and the token key and only restarts the handshake. Because
      // nextHelloDue becomes 0, the hello below goes out in this same tick.
      s.channel.Disarm();
      s.state = kSessionHello;
      s.nextHelloDue = 0;
      s.helloBackoff = kFirstHelloBackoffMs;
    } else {
      SendDatagrams(s, s.channel.PackOutgoing(now, false));
      return;
    }
  }
  if (s.state == kSessionHello && now >= s.nextHelloDue) SendClientHello(s, now);
}

bool SendSessionEvent(BridgeSession& s, uint8_t tag, std::string_view text, bool reliable) {
  if (!s.enabled || s.state == kSessionIdle) return false;
  const std::string line = StripLineEnds(text);
  bool accepted = true;
  if (reliable) {
    // Reliable texts go out only for these five tags. A reliable text of any other tag is dropped
    // silently, and the caller still gets true.
    const bool queued = tag == kTagTaxiExit || tag == kTagClubCameraEvent || tag == kTagClubImpact ||
                        tag == kTagClubEscortEvent || tag == kTagClientInfo;
    if (queued) accepted = s.channel.QueueSessionMessage(tag, line, true);
  } else if (s.state == kSessionUp && (tag == kTagTaxiStepAck || tag == kTagClubUiState)) {
    accepted = s.channel.QueueSessionMessage(tag, line, false);
  }
  // Still true for the caller (the text is not written to its file either),
  // but no longer lost without a trace: the first refusal of a run is logged.
  if (!accepted) ReportRefusedText(s, tag, line, reliable);
  return true;
}

bool SendSessionEvent(uint8_t tag, std::string_view text, bool reliable) {
  return SendSessionEvent(GetBridgeSession(), tag, text, reliable);
}

bool PopSessionEvent(BridgeSession& s, uint8_t tag, std::string& out) {
  if (!s.enabled) return false;
  // Takes the oldest queued message of the tag, because the queue keeps arrival order.
  auto it = std::find_if(s.inbound.begin(), s.inbound.end(), [tag](const InboundMessage& m) { return m.tag == tag; });
  if (it == s.inbound.end()) return false;
  out = std::move(it->text);
  s.inbound.erase(it);
  return true;
}

bool PopSessionEvent(uint8_t tag, std::string& out) { return PopSessionEvent(GetBridgeSession(), tag, out); }

}  // namespace net
