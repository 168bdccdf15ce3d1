// TEMPORARY: see core/startup_pending.h.
#include "core/startup_pending.h"

#include "core/game_binding.h"
#include "core/log.h"
#include "game/version.h"

std::array<TransportHookRow, 5> TransportHookTable = {{
    {0, 0x699D90, 0x589900, 0x5895C0},
    {1, 0x69A0B4, 0x5A53A0, 0x5A4C10},
    {3, 0x69B21C, 0x5AF4C0, 0x5AEFD0},
    {4, 0x69B3F8, 0x5B23C0, 0x5B23A0},
    {5, 0x6D6B04, 0x60A9B0, 0x60A970},
}};
uint32_t CutsceneObjectVtable = 0x690594;
std::array<uint32_t, 8> SceneryVtables = {0x68558C, 0x6855DC, 0x68A360, 0x68A5DC,
                                          0x68E6BC, 0x6905E4, 0x6907A8, 0x69B9F4};
std::vector<LightCallSite> LightCallSiteList;
std::string PluginIni;

namespace {
const char* g_profileName = nullptr;
}

bool VerifyExecutableProfile() {
  int v = game::QueryGameVersion();
  if (v != game::kGameVersion10En && v != game::kGameVersionSteam) {
    WriteLogLine("unsupported executable; requires Steam or 1.0 EN");
    return false;
  }
  IsRetailExecutable = v == game::kGameVersion10En;
  g_profileName = IsRetailExecutable ? "1.0 EN" : "Steam";
  if (IsRetailExecutable) {
    TransportHookTable = {{
        {0, 0x69AD90, 0x589AD0, 0x589790},
        {1, 0x69B0B4, 0x5A5570, 0x5A4DE0},
        {3, 0x69C21C, 0x5AF690, 0x5AF1A0},
        {4, 0x69C3F8, 0x5B2590, 0x5B2570},
        {5, 0x6D7B34, 0x60AD90, 0x60AD50},
    }};
    CutsceneObjectVtable = 0x69158C;
    SceneryVtables = {0x68658C, 0x6865DC, 0x68B360, 0x68B5DC, 0x68F6B4, 0x6915DC, 0x6917A0, 0x69C9F4};
  }
  return true;
}

const char* ActiveProfileName() { return g_profileName ? g_profileName : ""; }
const char* ActiveMenuBindingName() { return nullptr; }

void LoadConfig(bool) {}
