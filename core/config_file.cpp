/*
 * Finds where the INI file lives, either the loaded PluginIniWide or the file named in
 * kPluginIniFileName beside the module's own file, and turns relative file keys into paths against
 * a folder. Single-value writes go through platform::IniWriteText. A full reload is passed to the
 * loader the plug-in registered in CoreState.
 */
#include "core/config_file.h"
#include "core/state.h"
#include "platform/ini.h"
#include "platform/module.h"

namespace core {

std::wstring FolderOfPath(const std::wstring& path) {
  // Either separator counts, so "C:\a/b.ini" gives "C:\a/". cut + 1 keeps the separator, so adding
  // a file name to the result needs no separator of its own.
  size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return std::wstring();
  return path.substr(0, cut + 1);
}

std::wstring WideConfigPath() {
  std::wstring module = platform::OwnModulePathWide();
  if (module.empty()) return std::wstring();
  return FolderOfPath(module) + kPluginIniFileName;
}

std::wstring ResolveConfigPath(const std::wstring& value, const std::wstring& folder) {
  if (value.empty()) return value;
  // A colon anywhere, or a leading slash or backslash, means the value is used unchanged. value[0]
  // exists here because the empty case returned above.
  bool relative = value.find(L':') == std::wstring::npos && value[0] != L'\\' && value[0] != L'/';
  return relative ? folder + value : value;
}

std::wstring ConfigIniPath() { return Core().PluginIniWide.empty() ? WideConfigPath() : Core().PluginIniWide; }

bool WriteConfigText(const char* section, const char* key, const std::string& text) {
  return platform::IniWriteText(ConfigIniPath(), section, key, text);
}

bool WriteConfigSwitch(const char* section, const char* key, bool on) {
  return WriteConfigText(section, key, on ? "1" : "0");
}

void WriteConfigValues(const std::vector<IniWrite>& writes) {
  for (const IniWrite& w : writes) WriteConfigText(w.section.c_str(), w.key.c_str(), w.text);
}

void ReloadConfig(bool allowImport) {
  if (Core().configLoader) Core().configLoader(allowImport);
}

}  // namespace core
