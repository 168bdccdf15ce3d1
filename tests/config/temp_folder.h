#pragma once
// A fresh folder per test, with the plug-in module placed in it, so that the
// plug-in folder, the INI file and the log of a test are its own.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/log.h"
#include "core/state.h"
#include "platform/files.h"
#include "platform/host/host_platform.h"

using namespace core;

class TempPluginFolder {
 public:
  TempPluginFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ql_config_XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    path_ = made ? std::string(made) + "/" : std::string();
    platform::host::SetOwnModulePath(path_ + "Quorlatine.asi");
    core::Core().PluginLog = path_ + "Quorlatine.log";
  }
  ~TempPluginFolder() {
    core::Core().PluginLog.clear();
    platform::host::SetOwnModulePath("/tmp/Quorlatine.asi");
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempPluginFolder(const TempPluginFolder&) = delete;
  TempPluginFolder& operator=(const TempPluginFolder&) = delete;

  // The folder with its trailing '/'.
  const std::string& Path() const { return path_; }
  std::wstring WidePath() const { return platform::WideFromUtf8(path_); }
  std::string IniPath() const { return path_ + "Quorlatine.ini"; }
  std::wstring WideIniPath() const { return platform::WideFromUtf8(IniPath()); }

  void WriteIni(const std::string& text) const { Write("Quorlatine.ini", text); }
  std::string ReadIni() const { return Read("Quorlatine.ini"); }
  std::string ReadLog() const { return Read("Quorlatine.log"); }

  void Write(const std::string& name, const std::string& text) const {
    platform::WriteWholeFile(path_ + name, text.data(), text.size());
  }
  std::string Read(const std::string& name) const {
    std::string out;
    platform::ReadWholeFile(path_ + name, out);
    return out;
  }

 private:
  std::string path_;
};
