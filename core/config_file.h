#pragma once
// "Quorlatine.ini" next to the plug-in: its paths and the single-value writes
// that hotkeys, the menu and the beat mark make. Reading the whole file into
// the subsystems is the plug-in's own business; it registers that reload
// here so that anything below it can ask for one.
#include <string>
#include <vector>

namespace core {

inline constexpr wchar_t kPluginIniFileName[] = L"Quorlatine.ini";
// The product section, [Quorlatine]: bounce and music keys.
inline constexpr const char kProductSection[] = "Quorlatine";

// The text up to and including the last '\' or '/'; empty without one.
std::wstring FolderOfPath(const std::wstring& path);
// The INI path from the module's own file name, without anything of the
// start-up: usable during static initialisation. Empty when the module name
// cannot be read (reads then give their defaults).
std::wstring WideConfigPath();
// A file key's value: empty stays empty; a value without ':' that begins
// with neither '\' nor '/' is relative and gets the folder in front; any other
// value is used unchanged.
std::wstring ResolveConfigPath(const std::wstring& value, const std::wstring& folder);

// The INI path to write to: PluginIniWide once the configuration was loaded,
// else WideConfigPath().
std::wstring ConfigIniPath();
// Writes one value into the INI file (WritePrivateProfileString); false when
// the file cannot be written.
bool WriteConfigText(const char* section, const char* key, const std::string& text);
// A switch written back as "1" or "0".
bool WriteConfigSwitch(const char* section, const char* key, bool on);

// One value to write back to the INI file.
struct IniWrite {
  std::string section;
  std::string key;
  std::string text;  // the value as it goes into the file
};
// Writes each value in order; a value that cannot be written is skipped.
void WriteConfigValues(const std::vector<IniWrite>& writes);

// Reads the whole configuration again through the loader the plug-in
// registered (CoreState::configLoader); nothing before one is registered.
// allowImport only decides whether the automatic music import check is armed.
void ReloadConfig(bool allowImport);

}  // namespace core
