// TEMPORARY: do-nothing stand-ins of the session client until it lands.
#include "net/session_pending_tmp.h"

#include "net/net_settings.h"

namespace clubnet {

struct BridgeSession {};

BridgeSession& GetBridgeSession() {
  static BridgeSession session;
  return session;
}

bool SessionEnabled(const BridgeSession&) { return PluginNetSettings.Enabled; }

// No session is opened: nothing is sent or received.
void TickSession(BridgeSession&) {}

// No status is known yet: the file is written empty.
std::string FormatSessionStatusJson(const BridgeSession&) { return std::string(); }

}  // namespace clubnet
