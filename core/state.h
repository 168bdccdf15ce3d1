#pragma once
// What the plug-in's infrastructure keeps: the paths of its files and the
// reload and help-box entries the plug-in registered. One record, owned by
// the plug-in object and reached through Core(). The crash handlers' state
// (stage breadcrumb, crash log handle, log path copy) is not here: the
// handlers read it without a lock from any thread.
#include <string>

#include "core/bound_state.h"

namespace core {

using ConfigLoader = void (*)(bool allowImport);
using HelpTextSink = void (*)(const wchar_t* text);

struct CoreState {
  // The log's path as UTF-8 text, never in the narrow code page: the log is
  // opened through its wide form, so a folder name outside the code page
  // still gets its log. Set at start-up; nothing is written while empty.
  std::string PluginLog;
  // PluginLog's wide form and the text it was made from: a log line converts
  // the path only when PluginLog has changed since.
  std::string PluginLogConverted;
  std::wstring PluginLogWide;
  // The INI path as narrow text, set by the start-up next to PluginLog. The
  // configuration itself is read and written through the wide path below, so
  // a folder name outside the narrow code page still works.
  std::string PluginIni;
  // The folder of the plug-in's own module with its trailing separator; empty
  // when the module name holds no '\\' or '/' or cannot be read. Rebuilt by
  // every configuration load. Files next to the plug-in are named from it.
  std::wstring PluginFolder;
  // PluginFolder + "Quorlatine.ini", rebuilt with PluginFolder.
  std::wstring PluginIniWide;

  ConfigLoader configLoader = nullptr;
  HelpTextSink helpTextSink = nullptr;
};

inline CoreState& Core() { return BoundState<CoreState>::Get(); }

}  // namespace core
