#pragma once
// TEMPORARY: stand-ins for the configuration loader and the INI path until
// their own files land; deleted then.
#include <string>

extern std::string PluginIni;
void LoadConfig(bool allowImport);
