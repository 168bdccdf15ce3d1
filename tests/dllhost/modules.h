#pragma once
// The modules of the host process as Windows would list them: the game
// executable, the DLLs the host loaded, and the system DLLs it stands in for
// (each a small mapped header, so that their handles are real addresses).
#include <cstdint>
#include <string>
#include <vector>

namespace dllhost {

struct LoadedImage;

struct ModuleRecord {
  std::string name;         // "Quorlatine.asi"
  std::string windowsPath;  // "Z:\\tmp\\...\\Quorlatine.asi"
  uint32_t base = 0;
  uint32_t size = 0;
  bool system = false;       // a stand-in system DLL (exports from the host table)
  LoadedImage* image = nullptr;  // a PE image the host loaded
};

void RegisterModule(const ModuleRecord& m);
void UnregisterModule(uint32_t base);
std::vector<ModuleRecord> Modules();
// By name with or without its extension (".dll" assumed), by handle, by any
// address inside the module.
bool FindModuleByName(const std::string& name, ModuleRecord& out);
bool FindModuleByBase(uint32_t base, ModuleRecord& out);
bool FindModuleByAddress(uint32_t address, ModuleRecord& out);
// The stand-in module of a system DLL the host table has, mapped on first use.
bool SystemModule(const std::string& name, ModuleRecord& out);

// The folder a test's files live in (created before the test runs) and the
// translation between its Windows form (drive Z: is the host's root) and
// host paths.
std::string HostFolder();
std::string WindowsPathOf(const std::string& hostPath);
// False for a drive other than Z: or an empty path.
bool HostPathOf(const std::string& windowsPath, std::string& hostPath);

// UTF-16 <-> UTF-8 for paths and texts.
std::u16string Utf16FromUtf8(const std::string& s);
std::string Utf8FromUtf16(const std::u16string& s);
std::u16string Utf16Of(const char16_t* s);

}  // namespace dllhost
