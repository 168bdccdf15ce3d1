// Feeds arbitrary text to the token parser and to the clipboard's hand-over.
// A text that parses is written back in the canonical form and must parse to
// the same token; the session adopts exactly the texts that parse, and the
// hand-over keeps exactly the candidates, byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/plugin.h"
#include "net/bridge_session.h"
#include "net/net_log.h"
#include "net/session_token.h"
#include "net/state.h"
#include "net/token_hook.h"

using namespace net;

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::string Canonical(const SessionToken& t) {
  char id[9];
  std::snprintf(id, sizeof(id), "%08x", t.sessionId);
  std::string text = std::string("QLNET1 ") + id + " ";
  for (uint8_t b : t.key) {
    char hex[3];
    std::snprintf(hex, sizeof(hex), "%02x", b);
    text += hex;
  }
  return text + " " + t.host + " " + std::to_string(t.port);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static app::Plugin plugin;
  net::Net().NetLogSink = nullptr;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  SessionToken token;
  const bool parsed = ParseSessionToken(text, token);
  if (parsed) {
    Require(token.sessionId != 0 && token.port != 0);
    Require(token.host.size() >= 7 && token.host.size() <= 15);
    Require(size < kTokenTextLimit && text.substr(0, 7) == kTokenPrefix);
    SessionToken again;
    Require(ParseSessionToken(Canonical(token), again));
    Require(again.sessionId == token.sessionId && again.key == token.key && again.host == token.host &&
            again.port == token.port);
  }

  BridgeSession session;
  session.enabled = true;
  Require(AcceptToken(session, text) == parsed);
  Require(session.state == (parsed ? kSessionHello : kSessionIdle));
  if (parsed) Require(session.sessionId == token.sessionId && session.bridgePort == token.port);

  const std::string_view cut = CutLineEnd(text);
  const bool candidate = IsTokenCandidate(cut);
  Require(CatchSessionToken(text) == candidate);
  std::string pending;
  Require(TakePendingToken(pending) == candidate);
  if (candidate) Require(pending == cut);
  return 0;
}
