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
#include <cstdint>
#include <string>
#include <string_view>

#include "net/net_settings.h"
#include "net/session_record.h"

namespace net {

// The plug-in's one session; its destructor closes the socket.
BridgeSession& GetBridgeSession();
// Copies the [Net] settings into the session (start-up and every reload).
void ApplyNetSettings(BridgeSession& session, const NetSettings& settings);

void TickSession(BridgeSession& session);

// Adopts a token text (see the token capture); false for a malformed one,
// which leaves the running session alone.
bool AcceptToken(BridgeSession& session, std::string_view text);

// False when not enabled or idle (the caller writes the fallback file);
// otherwise true, whether or not the text was queued. The first text of a
// run that the channel refuses (queue full, a bad byte, too long) is logged.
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

// "QuorlatineNet.json": one JSON object on one line, no newline; no blank
// but those inside its texts (a configured host's, written as it stands).
std::string FormatSessionStatusJson(const BridgeSession& session);
void FormatSessionStatusJson(const BridgeSession& session, std::string& out);  // appended
// Hands the status file of folder (which ends with its separator) to the
// status file writer.
void WriteSessionStatusFile(const BridgeSession& session, const std::wstring& folder);
// While enabled, writes the file when its time has come, then waits 1000 ms.
void WriteSessionStatusFileWhenDue(BridgeSession& session, const std::wstring& folder);

}  // namespace net
