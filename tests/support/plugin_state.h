#pragma once
// Process-wide state of the start-up and the diagnostics, put back between
// tests, and a fresh folder for the files they write.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/drawing_frame.h"
#include "core/crash_diagnostics.h"
#include "core/log.h"
#include "core/stage.h"
#include "core/state.h"
#include "core/status_files.h"
#include "core/watchdog.h"
#include "game/binding.h"
#include "platform/files.h"
#include "platform/host/host_diagnostics.h"
#include "platform/host/host_platform.h"
#include "profiles/verified_build.h"
#include "tests/support/fresh_plugin.h"
#include "ui/menu_manager.h"
#include "ui/menu_panel.h"
#include "ui/menu_state.h"
#include "ui/state.h"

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

// Puts the process back as a new game process would find it: a fresh plug-in
// object, and the state that lives outside it (crash diagnostics, watchdog,
// stage breadcrumb, and the host's stand-ins for the operating system).
inline void ResetPluginState() {
  platform::host::CloseKeptFile(core::CrashLogHandle());
  core::ResetCrashDiagnosticsForTest();
  core::ResetWatchdogForTest();
  core::ResetStageForTest();
  platform::host::ClearExceptionHandlers();
  platform::host::ClearStartedThreads();
  platform::host::ClearModules();
  platform::host::SetGameWindow(0, false, false);
  RestartPlugin();
}

// Nested folders below `root` (ending with '/') whose path, its last '/'
// included, is `length` characters long: a plug-in folder near the game
// process's path limit. "" when it cannot be made.
inline std::string NestedFolderOfLength(const std::string& root, size_t length) {
  if (length < root.size() + 2) return "";
  std::string deep = root;
  while (deep.size() < length) {
    const size_t left = length - deep.size();
    deep += std::string(left > 120 ? 60 : left - 1, 'd') + "/";
    std::error_code ignored;
    std::filesystem::create_directories(deep, ignored);
    if (!std::filesystem::is_directory(deep, ignored)) return "";
  }
  return deep;
}

// Paths of a file around the game process's path limit, whose temporary
// ("NAME.tmp") just fits or does not, and whether the file can be written.
struct PathLimitCase {
  size_t pathLength;  // of the file
  bool written;
};
inline constexpr PathLimitCase kPathLimitCases[] = {
    {platform::kMaxPathLength - 4, true},  // the temporary just fits: replaced
    {platform::kMaxPathLength - 3, true},
    {platform::kMaxPathLength, true},
    {platform::kMaxPathLength + 1, false},
};

inline std::string ReadText(const std::string& path) {
  std::string text;
  platform::ReadWholeFile(path, text);
  return text;
}

// A status file as it stands once the writer has written what the frames
// handed it: the host never runs the writer's thread, so the test plays it.
inline std::string ReadStatusFile(const std::string& path) {
  core::WritePendingStatusFiles();
  return ReadText(path);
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

// Whether a log holds the line, or a line that begins with the prefix.
inline bool HasLine(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}
inline bool HasLineStarting(const std::vector<std::string>& log, const std::string& prefix) {
  return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

}  // namespace testing_support
