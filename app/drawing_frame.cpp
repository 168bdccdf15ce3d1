#include "app/drawing_frame.h"

#include <cstring>
#include <string>

#include "app/config.h"
#include "beat/beat_clock.h"
#include "beat/beat_frame.h"
#include "beat/beat_mark.h"
#include "beat/beat_settings.h"
#include "beat/bounce_settings.h"
#include "beat/dj_clock_receiver.h"
#include "beat/dj_state.h"
#include "beat/dj_status.h"
#include "beat/game_music_mute.h"
#include "beat/music_player.h"
#include "beat/music_state.h"
#include "bounce/render_restore.h"
#include "club/camera_cues.h"
#include "core/crash_diagnostics.h"
#include "core/help_text.h"
#include "core/log.h"
#include "core/watchdog.h"
#include "display/window_mode_guard.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/variables.h"
#include "game/version.h"
#include "platform/clock.h"
#include "platform/file_stamp.h"
#include "platform/files.h"
#include "platform/input.h"
#include "profiles/active_profile.h"
#include "ui/help_message.h"
#include "ui/hotkeys.h"
#include "ui/menu_keys.h"
#include "ui/menu_manager.h"
#include "ui/settings_line.h"
#include "ui/toggles.h"

namespace {

struct DrawingFrameState {
  bool firstRunDone = false;
  FrameStep step;
  BeatCountTracker tracker;
  HotkeyEdge classic[kClassicHotkeyCount];
  HotkeyEdge malibu[kMalibuHotkeyCount];
};

DrawingFrameState g;

// The hotkeys, the menu keys, the free-running clock and the beat mark.
void HandleHotkeys(bool allowed, double dt, uint64_t now, bool playing, double positionMs) {
  const bool malibu = UsesMalibuKeyLayout();
  std::span<const HotkeyRow> table = malibu ? std::span<const HotkeyRow>(kMalibuHotkeys)
                                            : std::span<const HotkeyRow>(kClassicHotkeys);
  std::span<HotkeyEdge> edges = malibu ? std::span<HotkeyEdge>(g.malibu) : std::span<HotkeyEdge>(g.classic);
  platform::KeyReading readings[kClassicHotkeyCount];
  for (size_t i = 0; i < table.size(); ++i) readings[i] = platform::ReadKey(table[i].virtualKey);
  const HotkeyScan scan = ScanHotkeys(table, edges, std::span(readings, table.size()), allowed);
  if (scan.blocked) WriteLogLine(HotkeyIgnoredLine(platform::IsOwnWindowInFront()));

  HandleMenuKeys(allowed);
  if (!allowed) return;

  StepFreeRunningClock(BeatPhase, DjMode, playing, PluginBounceSettings, dt);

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
  if (plan.setPhase) BeatPhase = 0.5;
  switch (plan.action) {
    case BeatMarkAction::MarkFirstBeat: s.MusicFirstBeatMs = plan.value; break;
    case BeatMarkAction::MarkSyncOffset: s.MusicSyncOffsetMs = plan.value; break;
    case BeatMarkAction::DjAlignment: s.DjClockOffsetMs = plan.value; break;
    default: break;
  }
  WriteConfigValues(plan.writes);
  if (!plan.helpText.empty()) ShowHelpText(plan.helpText);
  if (!plan.settingsReason.empty()) LogSettingsLine(plan.settingsReason.c_str());
}

void OnDrawingFrame() {
  if (!g.firstRunDone) {
    g.firstRunDone = true;
    LogLoadedModules();
    StartWatchdog(ActiveMenuBinding != nullptr);
  }
  FrameCounter.fetch_add(1, std::memory_order_relaxed);
  if (IsRetailExecutable) UpdateWindowModeGuard();
  RestoreRenderFrames();

  const double dt = TakeFrameStep(g.step, platform::TickCount64());
  const bool allowed = platform::IsOwnWindowInFront() && !IsGamePaused();
  const uint64_t now = NowMs();

  UpdateGameMusicMute();

  UpdateDjClock(now, UsesMalibuKeyLayout());
  OnMenuManagerEvent();
  UpdateMusicTool();
  ReloadMusic();

  const BeatSettings& s = PluginBeatSettings;
  double positionMs = 0.0;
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
  const CameraCueBeat cue = UpdateBeatSource(BeatPhase, BeatCount, g.tracker, in);
  if (!playing && !DjMode && s.MusicEnabled && MusicPlayer.lastError != 0 && !MusicUnavailableLogged) {
    MusicUnavailableLogged = true;
    WriteLogLine(MusicUnavailableLine(static_cast<int32_t>(MusicPlayer.lastError)));
  }
  if (playing && !MusicPlaybackLogged) {
    MusicPlaybackLogged = true;
    WriteLogLine(kMusicPlaybackActiveLine);
  }

  ScheduleCameraCue(cue.position, cue.valid);
  HandleHotkeys(allowed, dt, now, playing, positionMs);
}

void ResetDrawingFrameForTest() {
  g = DrawingFrameState();
  BeatPhase = 0.0;
  BeatCount = 0.0;
  ResetBeatFrameForTest();
  ResetKeyLayoutLatchForTest();
  ResetHelpMessageForTest();
}
