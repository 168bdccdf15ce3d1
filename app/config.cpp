#include <string_view>

#include "app/config.h"
#include "beat/settings.h"
#include "bounce/settings.h"
#include "city/settings.h"
#include "club/settings.h"
#include "core/config_file.h"
#include "core/ini_reader.h"
#include "core/log.h"
#include "core/state.h"
#include "net/settings.h"
#include "net/state.h"
#include "platform/module.h"
#include "ui/settings.h"
#include "ui/settings_line.h"

namespace app {

namespace {

// The session layer's reports, once the configuration is loaded: lines of the
// plug-in log.
void PluginLogNetSink(std::string_view text) {
  std::string line = "Net: ";
  line.append(text);
  core::WriteLogLine(line);
}

}  // namespace

void LoadConfig(bool allowImport) {
  // The folder and the wide INI path come first: every key is read through the
  // wide path.
  core::CoreState& core = core::Core();
  core.PluginFolder = core::FolderOfPath(platform::OwnModulePathWide());
  core.PluginIniWide = core.PluginFolder + core::kPluginIniFileName;
  const core::IniReader ini(core.PluginIniWide, core.PluginFolder);

  beat::LoadSettings(ini, allowImport);
  club::LoadSettings(ini);
  city::LoadSettings(ini);
  net::LoadSettings(ini);
  net::Net().NetLogSink = &PluginLogNetSink;
  ui::LoadSettings(ini);
  bounce::OnConfigReloaded();

  ui::LogSettingsLine("config loaded");
}

}  // namespace app
