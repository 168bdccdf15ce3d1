#pragma once
// [Net] settings of the bridge session that LoadConfig fills.
#include <cstdint>
#include <string>

namespace net {

struct NetSettings {
  bool Enabled = false;    // Enabled: the session runs
  std::string BridgeHost;  // BridgeHost (at most 63 characters): replaces the token's host when not empty
  uint16_t BridgePort = 0; // BridgePort (low 16 bits): replaces the token's port when not 0
};

}  // namespace net
