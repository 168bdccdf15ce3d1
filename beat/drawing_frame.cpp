/*
 * Runs the plug-in's per-frame work from the game's drawing frame, in a fixed order. The order is
 * first-run start-up, window guard and render restore, frame step, game music mute, DJ clock poll
 * and reports, menu events, music tool and reload, playback, the beat source with its camera cue,
 * and last the hotkeys. State kept between frames lives in the file-local g. The Save and
 * PerformBeatMark functions turn planned setting changes into memory updates, INI writes and log
 * lines.
 */
#include "beat/drawing_frame.h"

#include <cstring>
#include <string>

#include "beat/beat_clock.h"
#include "beat/beat_mark.h"
#include "beat/beat_settings.h"
#include "beat/bounce_settings.h"
#include "beat/dj_clock_receiver.h"
#include "beat/dj_state.h"
#include "beat/dj_status.h"
#include "beat/game_music_mute.h"
#include "beat/music_player.h"
#include "beat/music_state.h"
#include "beat/render_restore.h"
#include "club/camera_cues.h"
#include "core/config.h"
#include "core/crash_diagnostics.h"
#include "core/game_binding.h"
#include "core/log.h"
#include "core/watchdog.h"
#include "game/call.h"
#include "game/variables.h"
#include "game/version.h"
#include "platform/clock.h"
#include "platform/file_stamp.h"
#include "platform/files.h"
#include "platform/input.h"
#include "ui/help_message.h"
#include "ui/hotkeys.h"
#include "ui/menu_keys.h"
#include "ui/menu_manager.h"
#include "ui/settings_line.h"
#include "ui/toggles.h"
#include "ui/window_mode_guard.h"

namespace {

// Lazily found hook on the game's music volume. The setter is called only when verified is true,
// and muted records whether the plug-in has muted the music.
struct GameMusicMute {
  bool resolved = false;
  bool verified = false;
  bool muted = false;
  uintptr_t setter = 0;
  uintptr_t audioObject = 0;
  uintptr_t menuPreference = 0;  // FrontEndMenuManager + 0x2A
};

// Everything the drawing frame carries from one frame to the next; each key layout keeps its own
// key edge history.
struct DrawingFrameState {
  bool firstRunDone = false;
  FrameStep step;
  BeatCountTracker tracker;
  GameMusicMute mute;
  DjClockReport djReport;
  DjAudioReport audioReport;
  uint64_t nextStatusTick = 0;
  HotkeyEdge classic[kClassicHotkeyCount];
  HotkeyEdge malibu[kMalibuHotkeyCount];
};

DrawingFrameState g;

constexpr wchar_t kDjClockStatusFileNameWide[] = L"QuorlatineDJClock.json";

// Finds the setter and checks its code once; a setter that differs is never
// called in this run.
void ResolveGameMusicMute(GameMusicMute& m) {
  // Set before any check, so a failed lookup or a mismatch is not retried on later frames.
  m.resolved = true;
  const bool retail = IsRetailExecutable;
  m.setter = game::RebaseGameAddress(retail ? kMusicVolumeSetterRetail : kMusicVolumeSetterSteam);
  m.audioObject = game::RebaseGameAddress(retail ? kGameAudioObjectRetail : kGameAudioObjectSteam);
  const uintptr_t manager = game::ResolveVariable(game::GameVar::FrontEndMenuManager);
  m.menuPreference = manager ? manager + kMenuMusicVolumeOffset : 0;
  const auto expected = MusicVolumeSetterBytes(retail);
  // A missing menu manager also leaves the setter unverified, since the unmute path reads the
  // preference byte through it.
  m.verified = m.menuPreference != 0 && CompareCommittedBytes(reinterpret_cast<const void*>(m.setter), expected);
  WriteLogLine(m.verified ? "DJ game music volume function verified"
                          : "DJ music mute unavailable: audio signature mismatch");
}

void UpdateGameMusicMute(GameMusicMute& m) {
  const BeatSettings& s = PluginBeatSettings;
  const bool want = s.ClubMuteGameMusic || (DjMode && s.DjMuteGameMusic);
  // Nothing to do when the setter is unverified, or when no mute is wanted and none is in place.
  if (!m.verified || (!want && !m.muted)) return;
  const void* pref = reinterpret_cast<const void*>(m.menuPreference);
  // The preference byte lies in the game's own data; should it ever be
  // unreadable the game's music is left as it is this frame.
  if (!want && !IsMemoryRangeReadable(pref, 1)) return;
  // The menu preference byte is read only when unmuting; while muting, 0 is passed in its place.
  const uint8_t preference = want ? 0 : game::ReadGame<uint8_t>(m.menuPreference);
  const GameMusicMuteStep step = PlanGameMusicMute(m.verified, m.muted, want, preference);
  // An empty volume means no game call this frame; muted and the log line still take the plan's
  // values.
  if (step.volume)
    game::CallGameThis<void(void*, uint8_t)>(static_cast<game::GameAddr>(m.setter),
                                             reinterpret_cast<void*>(m.audioObject), *step.volume);
  m.muted = step.muted;
  if (step.logLine) WriteLogLine(step.logLine);
}

void WriteDjClockStatusFile(const DjClockReceiver& rx, uint64_t now) {
  // Without a known plug-in folder there is no path to write to.
  if (PluginFolder.empty()) return;
  const DjAudioStatus& audio = rx.Audio();
  DjClockStatusInput in;
  in.live = DjClockLive;
  in.clock = DjClockTimingOf(rx.State());
  in.packets = rx.State().packets;
  in.nowMs = now;
  in.offsetMs = PluginBeatSettings.DjClockOffsetMs;
  in.socketError = rx.LastSocketError();
  in.audioKind = GetDjAudioState(audio, now);
  in.audioState = audio.state;
  in.audioDelayMs = audio.delayMs;
  in.audioLossPermille = audio.lossPermille;
  in.audioPackets = audio.packets;
  in.audioRejected = rx.RejectedAudioPackets();
  const std::string json = FormatDjClockStatusJson(in);
  platform::WriteWholeFile(PluginFolder + kDjClockStatusFileNameWide, json.data(), json.size());
}

// Steps 10 to 12: the DJ clock's poll, live test, state reports and status file.
void UpdateDjClock(uint64_t now) {
  DjClockReceiver& rx = GetDjClockReceiver();
  // Outside DJ mode the socket is not polled and liveness is cleared, so the state number drops to
  // 0.
  if (!DjMode) {
    DjClockLive = false;
  } else {
    rx.PollDjClock(now);
    DjClockLive = IsDjClockLive(DjMode, DjClockTimingOf(rx.State()), now, PluginBeatSettings.DjClockTimeoutMs);
  }

  const int32_t socketError = rx.LastSocketError();
  const int32_t state = DjClockStateNumber(DjMode, socketError, DjClockLive);
  // The same test is repeated inside ReportDjClockState; checking it here skips the key layout
  // query when nothing changed.
  if (state != g.djReport.lastLogged) {
    if (auto a = ReportDjClockState(g.djReport, state, socketError, UsesMalibuKeyLayout())) {
      WriteLogLine(a->logLine);
      if (!a->helpText.empty()) ShowHelpMessageNow(a->helpText);
    }
  }

  // Written only in DJ mode, and at most every 500 ms of tick count whatever the frame rate.
  if (DjMode && DjStatusFileDue(g.nextStatusTick, platform::TickCount64())) WriteDjClockStatusFile(rx, now);

  const DjAudioStatus& audio = rx.Audio();
  const int32_t kind = DjMode ? GetDjAudioState(audio, now) : 0;
  if (auto line = ReportDjAudioState(g.audioReport, DjMode, audio.packets > 0, kind)) {
    wchar_t text[96];
    // The help text is built with the same now as kind, so the two agree.
    FormatDjAudioStatus(audio, now, text, std::size(text));
    ShowHelpMessageNow(text);
    WriteLogLine(*line);
  }
}

bool MusicToolRunning() { return MusicImport.process != nullptr; }

// The music stops while the tool works; the reload after it reopens it.
void StartBackgroundCheck(const char* line) {
  ResetMusicPlayer(false, std::wstring());
  // The reload then waits in ReloadMusic until the tool process has ended.
  MusicReloadPending = true;
  WriteLogLine(line);
}

// Step 14: the start-up import and the background check of the source file.
void UpdateMusicTool() {
  const BeatSettings& s = PluginBeatSettings;
  // The start-up import runs once; in DJ mode it stays pending until DJ mode is left.
  if (MusicAutoImportPending && !DjMode) {
    MusicAutoImportPending = false;
    if (LaunchMusicProgram(PluginFolder, false))
      StartBackgroundCheck("checking selected music file in background");
    else
      WriteLogLine("automatic music import unavailable; existing track profile retained");
  }
  const uint64_t tick = platform::TickCount64();
  if (DjMode || !s.MusicEnabled || !MusicImport.autoImport || MusicImport.sourceFile.empty() || MusicToolRunning() ||
      tick < MusicImport.nextCheckMs)
    return;
  // The time moves forward before the check, so a failed stamp read also waits the full 5000 ms.
  MusicImport.nextCheckMs = tick + 5000;
  platform::FileStamp stamp;
  if (!platform::ReadFileStamp(MusicImport.sourceFile, stamp) || stamp == MusicImport.fingerprint) return;
  if (LaunchMusicProgram(PluginFolder, false)) StartBackgroundCheck("source music changed; rebuilding local track profile");
}

// Step 15: reopens the track and reloads its beat map after a configuration load.
void ReloadMusic() {
  if (!MusicReloadPending || MusicToolRunning()) return;
  const BeatSettings& s = PluginBeatSettings;
  ResetMusicPlayer(s.MusicEnabled && !DjMode, s.MusicFile);
  MusicReloadPending = false;
  // Swapping with an empty vector frees the old beat map, so a disabled or failed load leaves no
  // stale beats.
  std::vector<double>().swap(BeatMap);
  if (!s.MusicUseBeatMap || s.MusicBeatMapFile.empty()) return;
  const bool ok = LoadBeatMapFile(s.MusicBeatMapFile);
  WriteLogLine(ok ? BeatMapLoadedLine(BeatMap.size()) : std::string(kBeatMapFallbackLine));
}

void ApplyIniWrites(const std::vector<IniWrite>& writes) {
  for (const IniWrite& w : writes) WriteConfigText(w.section.c_str(), w.key.c_str(), w.text);
}

// Steps 19 to 21.
void HandleHotkeys(bool allowed, double dt, uint64_t now, bool playing, double positionMs) {
  const bool malibu = UsesMalibuKeyLayout();
  std::span<const HotkeyRow> table = malibu ? std::span<const HotkeyRow>(kMalibuHotkeys)
                                            : std::span<const HotkeyRow>(kClassicHotkeys);
  std::span<HotkeyEdge> edges = malibu ? std::span<HotkeyEdge>(g.malibu) : std::span<HotkeyEdge>(g.classic);
  platform::KeyReading readings[kClassicHotkeyCount];
  for (size_t i = 0; i < table.size(); ++i) readings[i] = platform::ReadKey(table[i].virtualKey);
  const HotkeyScan scan = ScanHotkeys(table, edges, std::span(readings, table.size()), allowed);
  // Logs a press that came while keys were not allowed, saying whether the window was in front.
  if (scan.blocked) WriteLogLine(HotkeyIgnoredLine(platform::IsOwnWindowInFront()));

  HandleMenuKeys(allowed);
  if (!allowed) return;

  // Runs only while keys are allowed, so the free-running clock stands still in the background or
  // while the game is paused.
  StepFreeRunningClock(BeatPhase, DjMode, playing, PluginBounceSettings, dt);

  // Actions run in the order the plan gives; the beat mark runs after all of them.
  const HotkeyActionList list = OrderHotkeyActions(scan);
  for (size_t i = 0; i < list.count; ++i) {
    switch (list.actions[i]) {
      case HotkeyAction::DjMode: ToggleDjMode(); break;
      case HotkeyAction::StreetObjects: ToggleStreetObjects(); break;
      case HotkeyAction::Buildings: ToggleBuildings(); break;
      case HotkeyAction::Vegetation: ToggleVegetation(); break;
      case HotkeyAction::ToggleBounce: ToggleBounceEnabled(); break;
      case HotkeyAction::Reload: LoadConfig(true); break;
      case HotkeyAction::TempoUp: SaveManualTempo(+1); break;
      case HotkeyAction::TempoDown: SaveManualTempo(-1); break;
      case HotkeyAction::AmplitudeUp: SaveAmplitude(+1); break;
      case HotkeyAction::AmplitudeDown: SaveAmplitude(-1); break;
      case HotkeyAction::OtherVehicles: ToggleOtherVehicles(); break;
      case HotkeyAction::AllPeople: ToggleAllPeople(); break;
      default: break;
    }
  }
  if (scan.Pressed(HotkeyAction::BeatMark)) PerformBeatMark(now, playing, positionMs);
}

}  // namespace

void SaveAmplitude(int32_t direction) {
  // The plan holds the stepped amplitude and its INI writes. Memory is updated first, then the
  // file, then the settings log line.
  const SettingStepPlan plan = PlanAmplitudeStep(PluginBounceSettings.Amplitude, direction);
  PluginBounceSettings.Amplitude = plan.amplitude;
  ApplyIniWrites(plan.writes);
  LogSettingsLine(plan.settingsReason.c_str());
}

void SaveManualTempo(int32_t direction) {
  const SettingStepPlan plan = PlanManualTempoStep(DjMode, PluginBounceSettings.BPM, direction);
  // A plan with apply false changes nothing in memory or on disk.
  if (!plan.apply) return;
  // The beat map is turned off in memory here; whether the INI file changes too depends on the
  // plan's writes.
  PluginBeatSettings.MusicUseBeatMap = false;
  PluginBounceSettings.BPM = plan.bpm;
  ApplyIniWrites(plan.writes);
  LogSettingsLine(plan.settingsReason.c_str());
}

void PerformBeatMark(uint64_t nowMs, bool playing, double positionMs) {
  BeatSettings& s = PluginBeatSettings;
  BeatMarkInput in;
  in.djMode = DjMode;
  in.djLive = DjClockLive;
  in.dj = DjClockTimingOf(GetDjClockReceiver().State());
  in.nowMs = nowMs;
  in.djOffsetMs = s.DjClockOffsetMs;
  in.playing = playing;
  in.posMs = positionMs;
  in.syncOffsetMs = s.MusicSyncOffsetMs;
  in.useBeatMap = s.MusicUseBeatMap;
  in.beatMap = BeatMap;
  const BeatMarkPlan plan = PlanBeatMark(in);
  // A mark puts the phase at 0.5, its on-beat position.
  if (plan.setPhase) BeatPhase = 0.5;
  switch (plan.action) {
    case BeatMarkAction::MarkFirstBeat: s.MusicFirstBeatMs = plan.value; break;
    case BeatMarkAction::MarkSyncOffset: s.MusicSyncOffsetMs = plan.value; break;
    case BeatMarkAction::DjAlignment: s.DjClockOffsetMs = plan.value; break;
    default: break;
  }
  ApplyIniWrites(plan.writes);
  if (!plan.helpText.empty()) ShowHelpMessageNow(plan.helpText);
  if (!plan.settingsReason.empty()) LogSettingsLine(plan.settingsReason.c_str());
}

void OnDrawingFrame() {
  if (!g.firstRunDone) {
    g.firstRunDone = true;
    LogLoadedModules();
    StartWatchdog();
  }
  FrameCounter.fetch_add(1, std::memory_order_relaxed);
  if (IsRetailExecutable) UpdateWindowModeGuard();
  RestoreRenderFrames();

  // dt is measured once per frame and passed on to the free-running clock.
  const double dt = TakeFrameStep(g.step, platform::TickCount64());
  const bool allowed = platform::IsOwnWindowInFront() && !IsGamePaused();
  const uint64_t now = NowMs();

  if (!g.mute.resolved) ResolveGameMusicMute(g.mute);
  UpdateGameMusicMute(g.mute);

  // Polled before the beat source reads the clock state, so this frame's datagrams count.
  UpdateDjClock(now);
  OnMenuManagerEvent();
  UpdateMusicTool();
  // Runs after the music tool check, so a tool that was just started holds the reload back.
  ReloadMusic();

  const BeatSettings& s = PluginBeatSettings;
  double positionMs = 0.0;
  // In DJ mode local playback is not polled and positionMs stays 0.
  const bool playing = !DjMode && UpdateMusicPlayback(positionMs);

  BeatSourceInput in;
  in.djMode = DjMode;
  in.djLive = DjClockLive;
  in.dj = DjClockTimingOf(GetDjClockReceiver().State());
  in.nowMs = now;
  in.djOffsetMs = s.DjClockOffsetMs;
  in.playing = playing;
  in.posMs = positionMs;
  in.bpm = PluginBounceSettings.BPM;
  in.firstBeatMs = s.MusicFirstBeatMs;
  in.syncOffsetMs = s.MusicSyncOffsetMs;
  in.useBeatMap = s.MusicUseBeatMap;
  in.beatMap = BeatMap;
  // Updates BeatPhase and BeatCount from the DJ clock, the music position, the beat map or the
  // tempo, and returns the beat position for the camera cue.
  const CameraCueBeat cue = UpdateBeatSource(BeatPhase, BeatCount, g.tracker, in);
  // Logged once while the flag stays set: music is enabled but not playing and the player reported
  // an error.
  if (!playing && !DjMode && s.MusicEnabled && MusicPlayer.lastError != 0 && !MusicUnavailableLogged) {
    MusicUnavailableLogged = true;
    WriteLogLine(MusicUnavailableLine(static_cast<int32_t>(MusicPlayer.lastError)));
  }
  if (playing && !MusicPlaybackLogged) {
    MusicPlaybackLogged = true;
    WriteLogLine(kMusicPlaybackActiveLine);
  }

  ScheduleCameraCue(cue.position, cue.valid);
  // Hotkeys run after the beat source, so a tempo change made here reaches the beat update on the
  // next frame.
  HandleHotkeys(allowed, dt, now, playing, positionMs);
}

void ResetDrawingFrameForTest() {
  // For tests: clears the frame state, the shared beat phase and count, and the key layout and
  // help message latches.
  g = DrawingFrameState();
  BeatPhase = 0.0;
  BeatCount = 0.0;
  ResetKeyLayoutLatchForTest();
  ResetHelpMessageForTest();
}
