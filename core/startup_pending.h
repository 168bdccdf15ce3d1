#pragma once
// TEMPORARY: stand-ins for the verification, the hook tables and the
// configuration loader until their own files land; deleted then.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TransportHookRow {
  uint32_t kind;
  uint32_t vtable;
  uint32_t expectedPreRender;
  uint32_t expectedRender;
};
struct LightCallSite {
  uint32_t site;
  uint32_t target;
};

extern std::array<TransportHookRow, 5> TransportHookTable;
extern uint32_t CutsceneObjectVtable;
extern std::array<uint32_t, 8> SceneryVtables;
extern std::vector<LightCallSite> LightCallSiteList;

bool VerifyExecutableProfile();
const char* ActiveProfileName();
const char* ActiveMenuBindingName();  // null when no binding

extern std::string PluginIni;
void LoadConfig(bool allowImport);
