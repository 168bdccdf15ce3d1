/*
 * Reads the [Net] keys into the shared net settings, then applies them to the bridge session at
 * once.
 */
#include "net/settings.h"

#include "net/bridge_session.h"
#include "net/state.h"

namespace net {

void LoadSettings(const core::IniReader& ini) {
  NetSettings& s = Net().PluginNetSettings;
  s.Enabled = ini.Switch("Net", "Enabled", 0);
  s.BridgeHost = ini.Text("Net", "BridgeHost", "", 64);
  // A port above 65535 keeps only its low 16 bits.
  s.BridgePort = static_cast<uint16_t>(ini.Int("Net", "BridgePort", 0));
  ApplyNetSettings(GetBridgeSession(), s);
}

}  // namespace net
