/*
 * Plays the looping track through MCI, loads the beat map into Beat().BeatMap, and starts and
 * collects the outside music tool. Playback state lives in Beat().MusicPlayer. ResetMusicPlayer
 * clears it, the next UpdateMusicPlayback makes the one open attempt, and any nonzero lastError
 * stops playback until the next reset. The tool's process handle in Beat().MusicImport is set by
 * LaunchMusicProgram and cleared by CollectMusicToolExit, and a launch is refused while a handle
 * is held.
 */
#include <optional>

#include "beat/beat_map.h"
#include "beat/music_player.h"
#include "beat/music_state.h"
#include "beat/music_tool.h"
#include "beat/state.h"
#include "core/config_file.h"
#include "core/log.h"
#include "core/state.h"
#include "platform/file_stamp.h"
#include "platform/files.h"
#include "platform/input_file.h"
#include "platform/mci.h"
#include "platform/process.h"

namespace beat {

namespace {

// Opens the file, sets milliseconds and starts it from 0; every failure
// lands in lastError and ends the attempt until the next reset.
bool OpenMusicDevice(MusicPlayerState& p) {
  if (!platform::FileExists(p.file)) {
    p.lastError = platform::kMciErrorFileNotFound;
    return false;
  }
  const wchar_t* type = MusicDeviceType(p.file);
  std::wstring path;
  // When no short form can be had, the long path is used as it is, and MusicOpenCommand's
  // double-quote check applies to whichever path is passed.
  if (!platform::ShortPathOf(p.file, path)) path = p.file;
  const std::optional<std::wstring> command = MusicOpenCommand(path, type);
  if (!command) {
    core::WriteLogLine("music file name holds a double quote; not opened");
    p.lastError = platform::kMciErrorInvalidFile;
    return false;
  }
  if (uint32_t e = platform::MciSendString(*command)) {
    p.lastError = e;
    return false;
  }
  // The device is found by the alias that the open command gave it.
  p.deviceId = platform::MciDeviceIdOf(kMusicAlias);
  if (uint32_t e = platform::MciSetTimeFormatMilliseconds(p.deviceId)) {
    // The device is closed before deviceId goes back to 0, since a later reset only closes a
    // nonzero id and would otherwise leave it open.
    platform::MciClose(p.deviceId);
    p.deviceId = 0;
    p.lastError = e;
    return false;
  }
  // A play error still returns true with the device open: the caller then sees lastError and
  // stops, and the next reset closes the device.
  p.lastError = platform::MciPlayFrom(p.deviceId, 0);
  return true;
}

}  // namespace

bool UpdateMusicPlayback(double& positionMs) {
  MusicPlayerState& p = Beat().MusicPlayer;
  if (!p.enabled || p.file.empty()) return false;
  // The flag is set before trying, so a failed open is not retried every frame but waits for
  // ResetMusicPlayer.
  if (p.deviceId == 0 && !p.openAttempted) {
    p.openAttempted = true;
    if (!OpenMusicDevice(p)) return false;
  }
  // This stops both a failed open and a device that failed on an earlier frame.
  if (p.deviceId == 0 || p.lastError != 0) return false;

  uint32_t mode = 0;
  if (uint32_t e = platform::MciStatus(p.deviceId, platform::kMciStatusMode, mode)) {
    p.lastError = e;
    return false;
  }
  // The track restarts before the position is read, so the position returned belongs to the new
  // run.
  if (mode == platform::kMciModeStop) {
    // The track reached its end: it loops.
    if (uint32_t e = platform::MciPlayFrom(p.deviceId, 0)) {
      p.lastError = e;
      return false;
    }
  }
  uint32_t position = 0;
  if (uint32_t e = platform::MciStatus(p.deviceId, platform::kMciStatusPosition, position)) {
    p.lastError = e;
    return false;
  }
  // The position is in milliseconds because the open set that time format.
  positionMs = static_cast<double>(position);
  return true;
}

void ResetMusicPlayer(bool enabled, const std::wstring& file) {
  MusicPlayerState& p = Beat().MusicPlayer;
  if (p.deviceId != 0) platform::MciClose(p.deviceId);
  p.deviceId = 0;
  p.enabled = enabled;
  p.file = file;
  p.openAttempted = false;
  p.lastError = 0;
}

namespace {

// Lets ParseBeatMap read straight from a platform::InputFile.
class FileBeatMapStream : public BeatMapStream {
 public:
  explicit FileBeatMapStream(platform::InputFile& file) : file_(file) {}
  size_t Read(char* buffer, size_t n) override { return file_.Read(buffer, n); }
  bool Failed() const override { return file_.Failed(); }

 private:
  platform::InputFile& file_;
};

}  // namespace

bool ReadBeatMap(BeatMapStream& in) {
  // BeatMap is cleared before parsing, so the parse always starts from an empty map.
  Beat().BeatMap.clear();
  return ParseBeatMap(in, Beat().BeatMap).ok();
}

bool LoadBeatMapFile(const std::wstring& path) {
  // It is cleared here as well, because a file that fails to open returns before ReadBeatMap runs.
  Beat().BeatMap.clear();
  platform::InputFile file;
  if (!file.Open(path)) return false;
  FileBeatMapStream in(file);
  return ReadBeatMap(in);
}

bool LaunchMusicProgram(const std::wstring& folder, bool picker) {
  MusicImportState& m = Beat().MusicImport;
  // Only one tool run at a time: the held handle must first be collected by CollectMusicToolExit.
  if (m.process != nullptr) return false;
  // A background check needs auto-import on and a source file; the picker needs neither.
  if (!picker && (!m.autoImport || m.sourceFile.empty())) return false;
  // Without a folder there is no "next to the plug-in" to start from.
  if (folder.empty()) return false;
  // The name is appended directly, so folder must already end with a separator for exe to lie
  // inside it.
  const std::wstring exe = folder + kMusicToolFileName;
  if (!platform::FileExists(exe)) return false;

  MusicToolCommand c;
  c.program = exe;
  c.folder = folder;
  c.background = !picker;
  c.sourceFile = m.sourceFile;
  // The game window and pid are passed only when this process owns the foreground window.
  if (picker) {
    uintptr_t window = 0;
    if (platform::OwnForegroundWindow(window)) {
      c.passGameWindow = true;
      c.gameWindow = window;
      c.gamePid = platform::CurrentProcessId();
    }
  }
  const std::optional<std::wstring> line = BuildMusicToolCommandLine(c);
  if (!line) return false;

  platform::ProcessLaunch launch;
  launch.application = exe;
  launch.commandLine = *line;
  launch.workingDirectory = folder;
  launch.showWindow = picker;
  void* process = nullptr;
  uint32_t processId = 0;
  if (!platform::StartProcess(launch, process, processId)) return false;
  // Lets the picker's window come to the front over the game.
  if (picker) platform::AllowForegroundFor(processId);
  m.process = process;
  // The fingerprint is retaken on every successful launch, picker runs included.
  RememberMusicSourceFingerprint();
  return true;
}

void RememberMusicSourceFingerprint() {
  platform::ReadFileStamp(Beat().MusicImport.sourceFile, Beat().MusicImport.fingerprint);
}

void OpenMusicPicker() {
  core::WriteLogLine(LaunchMusicProgram(core::Core().PluginFolder, true)
                         ? "music file picker opened"
                         : "music picker unavailable or import already running");
}

void CollectMusicToolExit() {
  MusicImportState& m = Beat().MusicImport;
  if (m.process == nullptr) return;
  const platform::ProcessRun run = platform::PollProcessEnd(m.process);
  if (run == platform::ProcessRun::Running) return;
  // A handle that cannot even be waited on will never report an end: it is let
  // go as a failed run, so that it cannot hold back every later import.
  uint32_t code = 0;
  // A run that did not end normally is never queried, so queried stays false and PlanMusicToolExit
  // treats it as a failure.
  const bool queried = run == platform::ProcessRun::Ended && platform::QueryProcessExitCode(m.process, code);
  const MusicToolExit exit = PlanMusicToolExit(queried, code);
  // The handle is dropped before the reload, so any launch the reload leads to is not refused as
  // "already running".
  platform::CloseProcessHandle(m.process);
  m.process = nullptr;
  if (exit == MusicToolExit::Reload) {
    core::ReloadConfig(false);
    core::WriteLogLine(kMusicToolReloadLine);
  } else if (exit == MusicToolExit::Failed) {
    core::WriteLogLine(kMusicToolFailedLine);
  }
}

}  // namespace beat
