#pragma once
// TEMPORARY: the session client's calls, declared here until the session
// client lands; this file and its .cpp go away then.
#include <string>

namespace clubnet {

struct BridgeSession;
BridgeSession& GetBridgeSession();
// Whether [Net] Enabled is on for the session.
bool SessionEnabled(const BridgeSession& session);
void TickSession(BridgeSession& session);
std::string FormatSessionStatusJson(const BridgeSession& session);

}  // namespace clubnet
