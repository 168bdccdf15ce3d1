#include <string>

#include "core/text_format.h"
#include "game/binding.h"
#include "net/bridge_session.h"
#include "net/token_hook.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace net {
namespace {

// Settings can put any byte into the bridge host; escaped, the file is
// always one valid JSON object in plain ASCII on one line. A blank is
// written as it stands ("bad host"); the quote, the backslash, control bytes
// and bytes beyond ASCII are escaped. The object's own punctuation has no
// blank.
void AppendJsonString(std::string& out, std::string_view text) {
  static const char* digits = "0123456789abcdef";
  out.push_back('"');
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
  out.push_back('"');
}

void AppendKey(std::string& out, const char* key) {
  out.push_back(out.size() > 1 ? ',' : '{');
  out.push_back('"');
  out.append(key);
  out.append("\":");
}

void AppendNumber(std::string& out, const char* key, uint64_t value) {
  AppendKey(out, key);
  out.append(std::to_string(value));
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
  out.reserve(256);
  AppendKey(out, "state");
  AppendJsonString(out, StateName(s.state));
  AppendKey(out, "hook");
  out.append(GetTokenHookState().installed ? "true" : "false");
  AppendKey(out, "sid");
  AppendJsonString(out, core::FormatHex32Lower(s.sessionId));
  AppendKey(out, "bridge");
  AppendJsonString(out, s.bridgeHost + ":" + std::to_string(s.bridgePort));
  AppendNumber(out, "welcomes", s.welcomes);
  AppendNumber(out, "sent", s.sent);
  AppendNumber(out, "received", s.received);
  AppendNumber(out, "unacked", s.channel.unacked.size());
  AppendNumber(out, "rejected", s.channel.rejected);
  AppendKey(out, "error");
  AppendJsonString(out, s.error);
  out.push_back('}');
  return out;
}

bool WriteSessionStatusFile(const BridgeSession& s, const std::wstring& folder) {
  const std::string text = FormatSessionStatusJson(s);
  return platform::WriteWholeFile(folder + kNetStatusFileName, text.data(), text.size());
}

void WriteSessionStatusFileWhenDue(BridgeSession& s, const std::wstring& folder) {
  if (!s.enabled) return;
  const uint64_t now = platform::TickCount64();
  if (now < s.nextStatusWrite) return;
  WriteSessionStatusFile(s, folder);
  s.nextStatusWrite = now + kStatusFileIntervalMs;
}

}  // namespace net
