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
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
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

namespace app {

namespace {

struct DrawingFrameState {
  bool firstRunDone = false;
  beat::FrameStep step;
  beat::BeatCountTracker tracker;
  ui::HotkeyEdge classic[ui::kClassicHotkeyCount];
  ui::HotkeyEdge malibu[ui::kMalibuHotkeyCount];
};

DrawingFrameState g;

// The hotkeys, the menu keys, the free-running clock and the beat mark.
void HandleHotkeys(bool allowed, double dt, uint64_t now, bool playing, double positionMs) {
  const bool malibu = ui::UsesMalibuKeyLayout();
  std::span<const ui::HotkeyRow> table =
      malibu ? std::span<const ui::HotkeyRow>(ui::kMalibuHotkeys) : std::span<const ui::HotkeyRow>(ui::kClassicHotkeys);
  std::span<ui::HotkeyEdge> edges = malibu ? std::span<ui::HotkeyEdge>(g.malibu) : std::span<ui::HotkeyEdge>(g.classic);
  platform::KeyReading readings[ui::kClassicHotkeyCount];
  for (size_t i = 0; i < table.size(); ++i) readings[i] = platform::ReadKey(table[i].virtualKey);
  const ui::HotkeyScan scan = ScanHotkeys(table, edges, std::span(readings, table.size()), allowed);
  if (scan.blocked) core::WriteLogLine(beat::HotkeyIgnoredLine(platform::IsOwnWindowInFront()));

  ui::HandleMenuKeys(allowed);
  if (!allowed) return;

  beat::StepFreeRunningClock(beat::BeatPhase, beat::DjMode, playing, beat::PluginBounceSettings, dt);

  const ui::HotkeyActionList list = OrderHotkeyActions(scan);
  for (size_t i = 0; i < list.count; ++i) {
    switch (list.actions[i]) {
      case ui::HotkeyAction::DjMode: ui::ToggleDjMode(); break;
      case ui::HotkeyAction::StreetObjects: ui::ToggleStreetObjects(); break;
      case ui::HotkeyAction::Buildings: ui::ToggleBuildings(); break;
      case ui::HotkeyAction::Vegetation: ui::ToggleVegetation(); break;
      case ui::HotkeyAction::ToggleBounce: ui::ToggleBounceEnabled(); break;
      case ui::HotkeyAction::Reload: LoadConfig(true); break;
      case ui::HotkeyAction::TempoUp: ui::SaveManualTempo(+1); break;
      case ui::HotkeyAction::TempoDown: ui::SaveManualTempo(-1); break;
      case ui::HotkeyAction::AmplitudeUp: ui::SaveAmplitude(+1); break;
      case ui::HotkeyAction::AmplitudeDown: ui::SaveAmplitude(-1); break;
      case ui::HotkeyAction::OtherVehicles: ui::ToggleOtherVehicles(); break;
      case ui::HotkeyAction::AllPeople: ui::ToggleAllPeople(); break;
      default: break;
    }
  }
  if (scan.Pressed(ui::HotkeyAction::BeatMark)) PerformBeatMark(now, playing, positionMs);
}

}  // namespace

void PerformBeatMark(uint64_t nowMs, bool playing, double positionMs) {
  beat::BeatSettings& s = beat::PluginBeatSettings;
  beat::BeatMarkInput in;
  in.djMode = beat::DjMode;
  in.djLive = beat::DjClockLive;
  in.dj = beat::DjClockTimingOf(beat::GetDjClockReceiver().State());
  in.nowMs = nowMs;
  in.djOffsetMs = s.DjClockOffsetMs;
  in.playing = playing;
  in.posMs = positionMs;
  in.syncOffsetMs = s.MusicSyncOffsetMs;
  in.useBeatMap = s.MusicUseBeatMap;
  in.beatMap = beat::BeatMap;
  const beat::BeatMarkPlan plan = PlanBeatMark(in);
  if (plan.setPhase) beat::BeatPhase = 0.5;
  switch (plan.action) {
    case beat::BeatMarkAction::MarkFirstBeat: s.MusicFirstBeatMs = plan.value; break;
    case beat::BeatMarkAction::MarkSyncOffset: s.MusicSyncOffsetMs = plan.value; break;
    case beat::BeatMarkAction::DjAlignment: s.DjClockOffsetMs = plan.value; break;
    default: break;
  }
  core::WriteConfigValues(plan.writes);
  if (!plan.helpText.empty()) core::ShowHelpText(plan.helpText);
  if (!plan.settingsReason.empty()) ui::LogSettingsLine(plan.settingsReason.c_str());
}

void OnDrawingFrame() {
  if (!g.firstRunDone) {
    g.firstRunDone = true;
    core::LogLoadedModules();
    core::StartWatchdog(profiles::ActiveMenuBinding != nullptr);
  }
  core::FrameCounter.fetch_add(1, std::memory_order_relaxed);
  if (game::IsRetailExecutable) display::UpdateWindowModeGuard();
  bounce::RestoreRenderFrames();

  const double dt = beat::TakeFrameStep(g.step, platform::TickCount64());
  const bool allowed = platform::IsOwnWindowInFront() && !game::IsGamePaused();
  const uint64_t now = beat::NowMs();

  beat::UpdateGameMusicMute();

  beat::UpdateDjClock(now, ui::UsesMalibuKeyLayout());
  ui::OnMenuManagerEvent();
  beat::UpdateMusicTool();
  beat::ReloadMusic();

  const beat::BeatSettings& s = beat::PluginBeatSettings;
  double positionMs = 0.0;
  const bool playing = !beat::DjMode && beat::UpdateMusicPlayback(positionMs);

  beat::BeatSourceInput in;
  in.djMode = beat::DjMode;
  in.djLive = beat::DjClockLive;
  in.dj = beat::DjClockTimingOf(beat::GetDjClockReceiver().State());
  in.nowMs = now;
  in.djOffsetMs = s.DjClockOffsetMs;
  in.playing = playing;
  in.posMs = positionMs;
  in.bpm = beat::PluginBounceSettings.BPM;
  in.firstBeatMs = s.MusicFirstBeatMs;
  in.syncOffsetMs = s.MusicSyncOffsetMs;
  in.useBeatMap = s.MusicUseBeatMap;
  in.beatMap = beat::BeatMap;
  const beat::CameraCueBeat cue = UpdateBeatSource(beat::BeatPhase, beat::BeatCount, g.tracker, in);
  if (!playing && !beat::DjMode && s.MusicEnabled && beat::MusicPlayer.lastError != 0 &&
      !beat::MusicUnavailableLogged) {
    beat::MusicUnavailableLogged = true;
    core::WriteLogLine(beat::MusicUnavailableLine(static_cast<int32_t>(beat::MusicPlayer.lastError)));
  }
  if (playing && !beat::MusicPlaybackLogged) {
    beat::MusicPlaybackLogged = true;
    core::WriteLogLine(beat::kMusicPlaybackActiveLine);
  }

  club::ScheduleCameraCue(cue.position, cue.valid);
  HandleHotkeys(allowed, dt, now, playing, positionMs);
}

void ResetDrawingFrameForTest() {
  g = DrawingFrameState();
  beat::BeatPhase = 0.0;
  beat::BeatCount = 0.0;
  beat::ResetBeatFrameForTest();
  ui::ResetKeyLayoutLatchForTest();
  ui::ResetHelpMessageForTest();
}

}  // namespace app
