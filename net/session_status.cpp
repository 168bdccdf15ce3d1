#include <cstdio>
#include <string>

#include "core/status_files.h"
#include "core/text_format.h"
#include "game/binding.h"
#include "net/bridge_session.h"
#include "net/token_hook.h"
#include "platform/clock.h"

namespace net {
namespace {

// Settings can put any byte into the bridge host; escaped, the file is
// always one valid JSON object in plain ASCII on one line. A blank is
// written as it stands ("bad host"); the quote, the backslash, control bytes
// and bytes beyond ASCII are escaped. The object's own punctuation has no
// blank.
void AppendEscaped(std::string& out, std::string_view text) {
  static const char* digits = "0123456789abcdef";
  for (char c : text) {
    const uint8_t b = uint8_t(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (b < 0x20 || b > 0x7E) {
      out.append("\\u00");
      out.push_back(digits[b >> 4]);
      out.push_back(digits[b & 15]);
    } else {
      out.push_back(c);
    }
  }
}

void AppendJsonString(std::string& out, std::string_view text) {
  out.push_back('"');
  AppendEscaped(out, text);
  out.push_back('"');
}

// Keys after the first follow a comma; `start` is where the object began.
void AppendKey(std::string& out, size_t start, const char* key) {
  out.push_back(out.size() > start + 1 ? ',' : '{');
  out.push_back('"');
  out.append(key);
  out.append("\":");
}

void AppendNumber(std::string& out, size_t start, const char* key, uint64_t value) {
  AppendKey(out, start, key);
  core::AppendUint(out, value);
}

const char* StateName(uint32_t state) {
  switch (state) {
    case kSessionUp: return "up";
    case kSessionHello: return "hello";
    default: return "idle";
  }
}

}  // namespace

std::string FormatSessionStatusJson(const BridgeSession& s) {
  std::string out;
  FormatSessionStatusJson(s, out);
  return out;
}

void FormatSessionStatusJson(const BridgeSession& s, std::string& out) {
  const size_t start = out.size();
  AppendKey(out, start, "state");
  AppendJsonString(out, StateName(s.state));
  AppendKey(out, start, "hook");
  out.append(GetTokenHookState().installed ? "true" : "false");
  AppendKey(out, start, "sid");
  char sid[12];
  std::snprintf(sid, sizeof(sid), "%08x", static_cast<unsigned>(s.sessionId));
  AppendJsonString(out, sid);
  AppendKey(out, start, "bridge");
  out.push_back('"');
  AppendEscaped(out, s.bridgeHost);
  out.push_back(':');
  core::AppendUint(out, s.bridgePort);
  out.push_back('"');
  AppendNumber(out, start, "welcomes", s.welcomes);
  AppendNumber(out, start, "sent", s.sent);
  AppendNumber(out, start, "received", s.received);
  AppendNumber(out, start, "unacked", s.channel.unacked.size());
  AppendNumber(out, start, "rejected", s.channel.rejected);
  AppendKey(out, start, "error");
  AppendJsonString(out, s.error);
  out.push_back('}');
}

void WriteSessionStatusFile(const BridgeSession& s, const std::wstring& folder) {
  std::string& text = core::StatusText();
  FormatSessionStatusJson(s, text);
  core::WriteStatusFile(folder, kNetStatusFileName, text);
}

void WriteSessionStatusFileWhenDue(BridgeSession& s, const std::wstring& folder) {
  if (!s.enabled) return;
  const uint64_t now = platform::TickCount64();
  if (now < s.nextStatusWrite) return;
  WriteSessionStatusFile(s, folder);
  s.nextStatusWrite = now + kStatusFileIntervalMs;
}

}  // namespace net
