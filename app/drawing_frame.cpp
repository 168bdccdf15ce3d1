/*
 * Runs once per drawn frame, before the world is drawn. It builds a FrameContext from the tick,
 * clock, window and pause state, updates the music mute, the DJ clock, the menu manager, the music
 * tool and the music reload, then sets BeatPhase and BeatCount from music playback or the live DJ
 * clock. After the one-time music log lines it schedules the camera cue and hands the frame to
 * HandleHotkeys, which reads the keys, applies the toggles and the beat mark, and steps the
 * free-running clock. Memory between frames lives in App() and beat::Beat(), and BeginDrawingPass
 * is always called last.
 */
#include "app/drawing_frame.h"

#include <cstring>
#include <string>

#include "app/config.h"
#include "app/state.h"
#include "beat/beat_clock.h"
#include "beat/beat_frame.h"
#include "beat/beat_mark.h"
#include "beat/beat_settings.h"
#include "beat/bounce_settings.h"
#include "beat/dj_clock.h"
#include "beat/dj_clock_receiver.h"
#include "beat/dj_state.h"
#include "beat/dj_status.h"
#include "beat/game_music_mute.h"
#include "beat/music_player.h"
#include "beat/music_state.h"
#include "beat/state.h"
#include "bounce/render_restore.h"
#include "club/camera_cues.h"
#include "core/crash_diagnostics.h"
#include "core/frame_context.h"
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
#include "profiles/verified_build.h"
#include "ui/help_message.h"
#include "ui/hotkeys.h"
#include "ui/menu_keys.h"
#include "ui/menu_manager.h"
#include "ui/settings_line.h"
#include "ui/toggles.h"

namespace app {

namespace {

// The hotkeys, the menu keys, the free-running clock and the beat mark.
void HandleHotkeys(const core::FrameContext& frame, bool allowed, bool playing, double positionMs) {
  // The key layout picks both the hotkey table and the matching edge array in App(), so one
  // layout's stored key edges are never compared against the other layout's keys.
  const bool malibu = ui::UsesMalibuKeyLayout();
  std::span<const ui::HotkeyRow> table =
      malibu ? std::span<const ui::HotkeyRow>(ui::kMalibuHotkeys) : std::span<const ui::HotkeyRow>(ui::kClassicHotkeys);
  std::span<ui::HotkeyEdge> edges =
      malibu ? std::span<ui::HotkeyEdge>(App().malibu) : std::span<ui::HotkeyEdge>(App().classic);
  platform::KeyReading readings[ui::kClassicHotkeyCount];
  for (size_t i = 0; i < table.size(); ++i) readings[i] = platform::ReadKey(table[i].virtualKey);
  // One reading per table row is taken first; the scan compares these readings with the stored
  // edges and uses allowed to decide whether a press acts or is only reported as blocked.
  const ui::HotkeyScan scan = ScanHotkeys(table, edges, std::span(readings, table.size()), allowed);
  // A blocked press logs its reason: "game paused" when the window is in front, otherwise "game
  // window not in front".
  if (scan.blocked) core::WriteLogLine(beat::HotkeyIgnoredLine(platform::IsOwnWindowInFront()));

  // The menu keys run before the early return, so they see every frame; everything below runs only
  // while the window is in front and the game is not paused.
  ui::HandleMenuKeys(allowed);
  if (!allowed) return;

  // BeatPhase advances here only when neither DJ mode nor playback drives it and some bounce class
  // is enabled; a frame longer than 0.25 s is skipped.
  beat::StepFreeRunningClock(beat::Beat().BeatPhase, beat::Beat().DjMode, playing, beat::Beat().PluginBounceSettings,
                             frame.frameSeconds);

  // Actions run in the order OrderHotkeyActions returns. Reload re-reads the whole configuration
  // with the music import check armed.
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
  // The beat mark comes after the toggles, so it reads a DjMode that this frame's DJ toggle may
  // already have changed.
  if (scan.Pressed(ui::HotkeyAction::BeatMark)) PerformBeatMark(frame.nowMs, playing, positionMs);
}

}  // namespace

// Gathers the DJ clock, playback and saved alignment into one input, lets PlanBeatMark choose the
// action and value, applies the value to the matching setting, then writes the plan's config
// values, help text and settings line.
void PerformBeatMark(uint64_t nowMs, bool playing, double positionMs) {
  beat::BeatSettings& s = beat::Beat().PluginBeatSettings;
  beat::BeatMarkInput in;
  in.djMode = beat::Beat().DjMode;
  in.djLive = beat::Beat().DjClockLive;
  in.dj = beat::DjClockTimingOf(beat::GetDjClockReceiver().State());
  in.nowMs = nowMs;
  in.djOffsetMs = s.DjClockOffsetMs;
  in.playing = playing;
  in.posMs = positionMs;
  in.syncOffsetMs = s.MusicSyncOffsetMs;
  in.useBeatMap = s.MusicUseBeatMap;
  in.beatMap = beat::Beat().BeatMap;
  const beat::BeatMarkPlan plan = PlanBeatMark(in);
  // 0.5 is the phase the clocks give exactly on a beat: MusicTempoPhase maps x = 3.0 beats to
  // fmod(3.5, 1) = 0.5.
  if (plan.setPhase) beat::Beat().BeatPhase = 0.5;
  switch (plan.action) {
    case beat::BeatMarkAction::MarkFirstBeat: s.MusicFirstBeatMs = plan.value; break;
    case beat::BeatMarkAction::MarkSyncOffset: s.MusicSyncOffsetMs = plan.value; break;
    case beat::BeatMarkAction::DjAlignment: s.DjClockOffsetMs = plan.value; break;
    default: break;
  }
  // The plan's writes are saved for every action, including one that changes no setting.
  core::WriteConfigValues(plan.writes);
  if (!plan.helpText.empty()) core::ShowHelpText(plan.helpText);
  if (!plan.settingsReason.empty()) ui::LogSettingsLine(plan.settingsReason.c_str());
}

void OnDrawingFrame() {
  // Once only: the loaded-module list, and the watchdog, told whether a menu binding is active.
  if (!App().firstDrawnFrameDone) {
    App().firstDrawnFrameDone = true;
    core::LogLoadedModules();
    core::StartWatchdog(profiles::Verified().ActiveMenuBinding != nullptr);
  }
  // Relaxed order: only the count itself is atomic; no other data is published through it.
  core::FrameCounter.fetch_add(1, std::memory_order_relaxed);
  if (profiles::Verified().IsRetailExecutable) display::UpdateWindowModeGuard();
  bounce::RestoreRenderFrames();

  core::FrameContext frame;
  frame.tickMs = platform::TickCount64();
  // The first frame yields 0 s; ticks 1000 then 1016 give 0.016 s.
  frame.frameSeconds = beat::TakeFrameStep(App().step, frame.tickMs);
  frame.windowInFront = platform::IsOwnWindowInFront();
  frame.paused = game::IsGamePaused();
  frame.nowMs = beat::NowMs();
  // The same gate HandleHotkeys uses for everything but the blocked-press log and the menu keys.
  const bool allowed = frame.windowInFront && !frame.paused;
  const uint64_t now = frame.nowMs;

  beat::UpdateGameMusicMute();

  beat::UpdateDjClock(now, ui::UsesMalibuKeyLayout());
  ui::OnMenuManagerEvent();
  beat::UpdateMusicTool();
  beat::ReloadMusic();

  const beat::BeatSettings& s = beat::Beat().PluginBeatSettings;
  double positionMs = 0.0;
  // In DJ mode playback is not polled at all, and positionMs stays 0.
  const bool playing = !beat::Beat().DjMode && beat::UpdateMusicPlayback(positionMs);

  beat::BeatSourceInput in;
  in.djMode = beat::Beat().DjMode;
  in.djLive = beat::Beat().DjClockLive;
  in.dj = beat::DjClockTimingOf(beat::GetDjClockReceiver().State());
  in.nowMs = now;
  in.djOffsetMs = s.DjClockOffsetMs;
  in.playing = playing;
  in.posMs = positionMs;
  in.bpm = beat::Beat().PluginBounceSettings.BPM;
  in.firstBeatMs = s.MusicFirstBeatMs;
  in.syncOffsetMs = s.MusicSyncOffsetMs;
  in.useBeatMap = s.MusicUseBeatMap;
  in.beatMap = beat::Beat().BeatMap;
  // BeatPhase and BeatCount are written in place and copied into the frame afterwards, so the
  // hotkeys see this frame's beat. The cue is valid only while music plays or the DJ clock is
  // live.
  const beat::CameraCueBeat cue = UpdateBeatSource(beat::Beat().BeatPhase, beat::Beat().BeatCount, App().tracker, in);
  frame.beatPhase = beat::Beat().BeatPhase;
  frame.beatCount = beat::Beat().BeatCount;
  // Logged once, when music is enabled but neither playing nor replaced by DJ mode and the player
  // holds a nonzero error.
  if (!playing && !beat::Beat().DjMode && s.MusicEnabled && beat::Beat().MusicPlayer.lastError != 0 &&
      !beat::Beat().MusicUnavailableLogged) {
    beat::Beat().MusicUnavailableLogged = true;
    core::WriteLogLine(beat::MusicUnavailableLine(static_cast<int32_t>(beat::Beat().MusicPlayer.lastError)));
  }
  if (playing && !beat::Beat().MusicPlaybackLogged) {
    beat::Beat().MusicPlaybackLogged = true;
    core::WriteLogLine(beat::kMusicPlaybackActiveLine);
  }

  club::ScheduleCameraCue(cue.position, cue.valid);
  // Hotkeys run after the beat source, so a beat mark acts on this frame's position.
  HandleHotkeys(frame, allowed, playing, positionMs);
  // The world is drawn next; the pause and DJ state are settled for it.
  beat::BeginDrawingPass();
}

}  // namespace app
