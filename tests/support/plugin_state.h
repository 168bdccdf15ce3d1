#pragma once
// Process-wide state of the start-up and the diagnostics, put back between
// tests, and a fresh folder for the files they write.
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/drawing_frame.h"
#include "core/crash_diagnostics.h"
#include "core/log.h"
#include "core/stage.h"
#include "core/watchdog.h"
#include "game/binding.h"
#include "platform/files.h"
#include "platform/host/host_diagnostics.h"
#include "platform/host/host_platform.h"
#include "profiles/active_profile.h"
#include "profiles/hook_tables.h"
#include "ui/menu_manager.h"
#include "ui/menu_panel.h"
#include "ui/menu_state.h"

using namespace app;
using namespace core;
using namespace game;
using namespace profiles;
using namespace ui;

namespace testing_support {

inline std::string FreshFolder() {
  char pattern[] = "/tmp/ql_core_XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  return dir ? std::string(dir) + "/" : std::string("/tmp/");
}

// What verification leaves behind in process-wide tables. Taken before a
// test's start-up and put back after it, so the next start-up verifies from
// the same place.
struct VerificationSnapshot {
  bool retail = game::IsRetailExecutable;
  const ExecutableProfile* profile = ActiveProfile;
  const MenuBinding* menu = ActiveMenuBinding;
  std::array<profiles::TransportHookRow, 5> transport = profiles::TransportHookTable;
  uint32_t cutsceneVtable = profiles::CutsceneObjectVtable;
  uint32_t cutsceneRender = profiles::CutsceneObjectExpectedRender;
  std::array<uint32_t, profiles::kSceneryVtableCount> scenery = profiles::SceneryVtables;
  std::vector<profiles::LightCallSite> lights = profiles::LightCallSiteList;
  game::GameAddr rwFrameUpdateObjects = profiles::RwFrameUpdateObjects;
  game::GameAddr rwFrameGetLTM = profiles::RwFrameGetLTM;
  game::GameAddr skinClumpHierarchyGetter = profiles::SkinClumpHierarchyGetter;

  void Restore() const {
    game::IsRetailExecutable = retail;
    profiles::ActiveProfile = profile;
    profiles::ActiveMenuBinding = menu;
    profiles::TransportHookTable = transport;
    profiles::CutsceneObjectVtable = cutsceneVtable;
    profiles::CutsceneObjectExpectedRender = cutsceneRender;
    profiles::SceneryVtables = scenery;
    profiles::LightCallSiteList = lights;
    profiles::RwFrameUpdateObjects = rwFrameUpdateObjects;
    profiles::RwFrameGetLTM = rwFrameGetLTM;
    profiles::SkinClumpHierarchyGetter = skinClumpHierarchyGetter;
  }
};

inline void ResetPluginState() {
  platform::host::CloseKeptFile(core::CrashLogHandle());
  core::ResetCrashDiagnosticsForTest();
  core::ResetWatchdogForTest();
  app::ResetDrawingFrameForTest();
  core::ResetStageForTest();
  ui::PluginMenuState = ui::MenuState{};
  ui::ResetMenuManagerForTest();
  ui::ResetMenuPanelForTest();
  platform::host::ClearExceptionHandlers();
  platform::host::ClearStartedThreads();
  platform::host::ClearModules();
  platform::host::SetGameWindow(0, false, false);
  core::PluginLog.clear();
  game::IsRetailExecutable = false;
}

inline std::string ReadText(const std::string& path) {
  std::string text;
  platform::ReadWholeFile(path, text);
  return text;
}

// Lines of a file with their ending ("\n" or "\r\n") removed.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

// The text after the tick and its blank.
inline std::string AfterTick(const std::string& line) {
  size_t blank = line.find(' ');
  return blank == std::string::npos ? line : line.substr(blank + 1);
}

}  // namespace testing_support
